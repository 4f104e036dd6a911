// SPDX-License-Identifier: MIT
// One start of a window, for window_bench: builds either the tool's window or a minimal Qt
// Widgets window, shows it and, once it has painted for the first time, prints the steady clock
// at that moment in nanoseconds and the process's peak resident memory in KiB, then exits.
// The launcher reads the clock before it starts the process, so that the difference covers
// everything from exec and loading the libraries to the first frame.
//
// Usage: startup_probe window|minimal

#include "window/application.h"
#include "window/main_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace bitremap {
namespace {

// VmHWM of /proc/self/status: the most resident memory the process has had so far.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(std::strlen("VmHWM:")));
    }
    return -1;
}

void ReportAndQuit() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf(
        "%lld %ld\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
        PeakResidentKiB());
    std::fflush(stdout);
    QCoreApplication::quit();
}

// A window that reports once it has painted. The whole window, children included, is painted
// and flushed within the one event that paints the window itself, so a call queued from its
// first paintEvent runs right after the first complete frame.
template <class Window>
class FirstPaintReporter : public Window {
protected:
    void paintEvent(QPaintEvent* event) override {
        Window::paintEvent(event);
        if (!painted_)
            QTimer::singleShot(0, &ReportAndQuit);
        painted_ = true;
    }

private:
    bool painted_ = false;
};

// A bare window with one line edit, of the tool's window size, so that both probes have the
// same amount of pixels to allocate and paint.
class MinimalWindow : public QWidget {
public:
    MinimalWindow() {
        resize(431, 212);
        auto* line = new QLineEdit(this);
        line->setGeometry(120, 8, 297, 21);
    }
};

template <class App, class Window>
int ShowFirstFrame(int& argc, char** argv) {
    App application(argc, argv);
    FirstPaintReporter<Window> window;
    window.show();
    return QApplication::exec();
}

} // namespace
} // namespace bitremap

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string kind = argc == 2 ? argv[1] : "";
    if (kind == "window")
        return bitremap::ShowFirstFrame<bitremap::Application, bitremap::TForm1>(argc, argv);
    if (kind == "minimal")
        return bitremap::ShowFirstFrame<QApplication, bitremap::MinimalWindow>(argc, argv);
    std::fputs("usage: startup_probe window|minimal\n", stderr);
    return 2;
}
