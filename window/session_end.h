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

private:
    void Save();
    void EndProcess();

    std::function<void()> save_;
};

} // namespace bitremap
