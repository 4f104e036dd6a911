// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

namespace bitremap {

// Saves the main window's table when the user's session ends with the window open: when the
// session manager asks the application to commit its data, and on SIGTERM, which a session
// sends before it kills what is left. It never asks the user and never blocks; an error of the
// save is not shown. After SIGTERM the process ends with status 0.
class SessionEnd : public QObject {
    Q_OBJECT

public:
    explicit SessionEnd(std::function<void()> save, QObject* parent = nullptr);
    ~SessionEnd() override;

    // Runs the event loop until the window has closed or the session has ended, and returns the
    // process's exit status. A SIGTERM that comes before, while the window is still being opened
    // (say while the box of a failed load is shown), ends the start at once with status 0 and
    // saves nothing: nothing can have been changed yet.
    int Run();

private:
    void Save();
    void EndProcess();

    std::function<void()> save_;
    bool running_ = false;
    bool ended_ = false;
};

} // namespace bitremap
