// SPDX-License-Identifier: MIT
#include "window/session_end.h"

#include "window/application.h"

#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace bitremap {
namespace {

// The signal handler may do next to nothing, so it only writes a byte into this socket pair;
// the event loop reads it from the other end and does the work.
int terminationSockets[2] = {-1, -1};

void OnTermination(int) {
    const char byte = 1;
    // Non-blocking: a byte already waiting says enough when the socket is full.
    [[maybe_unused]] const auto written = ::write(terminationSockets[0], &byte, 1);
}

void MakeNonBlocking(int descriptor) {
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

bool CatchTermination() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationSockets) != 0)
        return false;
    MakeNonBlocking(terminationSockets[0]);
    MakeNonBlocking(terminationSockets[1]);
    struct sigaction action = {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void ReleaseTermination() {
    ::signal(SIGTERM, SIG_DFL);
    for (int& descriptor : terminationSockets) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }
}

// The save for an exit() while the event loop runs; none at any other time.
const std::function<void()>* saveAtExit = nullptr;

void SaveAtExit() {
    // From another thread the entries could be changing under the save.
    if (saveAtExit != nullptr && QThread::currentThread() == qApp->thread())
        Application::HandleSilently(*saveAtExit);
}

// Saves when the process ends through exit() while it lives, as Qt ends it from inside the event
// loop when the connection to the display breaks. exit() destroys nothing of main()'s, so the
// window is still there, and reading its entries needs no display.
class ExitSave {
public:
    explicit ExitSave(const std::function<void()>& save) {
        // Once only: a handler cannot be taken back, so between loops it finds nothing to save.
        static const bool registered = std::atexit(SaveAtExit) == 0;
        Q_UNUSED(registered);
        saveAtExit = &save;
    }
    ~ExitSave() { saveAtExit = nullptr; }

    ExitSave(const ExitSave&) = delete;
    ExitSave& operator=(const ExitSave&) = delete;
};

} // namespace

SessionEnd::SessionEnd(std::function<void()> save, QObject* parent)
    : QObject(parent), save_(std::move(save)) {
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionEnd::Save);
    if (!CatchTermination())
        return;
    auto* notifier = new QSocketNotifier(terminationSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SessionEnd::EndProcess);
}

SessionEnd::~SessionEnd() {
    ReleaseTermination();
}

int SessionEnd::Run() {
    if (ended_)
        return 0;
    running_ = true;
    const ExitSave exitSave(save_);
    return QCoreApplication::exec();
}

void SessionEnd::Save() {
    Application::HandleSilently(save_);
}

void SessionEnd::EndProcess() {
    char byte;
    while (::read(terminationSockets[1], &byte, 1) > 0) {
    }
    ended_ = true;
    if (running_)
        Save();
    // Not quit(): that would close the window, which saves again and may show a box. During
    // the start this ends the box's loop, and Run() then returns at once.
    QCoreApplication::exit(0);
}

} // namespace bitremap
