// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

namespace bitremap {

// Saves the main window's table when the user's session ends with the window open: when the
// session manager asks the application to commit its data, on SIGTERM, which a session sends
// before it kills what is left, and when the connection to the display breaks, as it does when
// the X server ends, where Qt ends the process with status 1 from inside the event loop. It
// never asks the user and never blocks; an error of the save is not shown. After SIGTERM the
// process ends with status 0.
class SessionEnd : public QObject {
    Q_OBJECT

public:
    explicit SessionEnd(std::function<void()> save, QObject* parent = nullptr);
    ~SessionEnd() override;

    // Runs the event loop until the window has closed or the session has ended, and returns the
    // process's exit status. A SIGTERM or a loss of the display that comes before, while the
    // window is still being opened (say while the box of a failed load is shown), ends the start
    // and saves nothing: nothing can have been changed yet. SIGTERM ends it at once with status 0.
    int Run();

private:
    void Save();
    void EndProcess();

    std::function<void()> save_;
    bool running_ = false;
    bool ended_ = false;
};

} // namespace bitremap
