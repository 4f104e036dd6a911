#pragma once

#include <QObject>

namespace bitremap {

// Saves the main window's table when the user's session ends with the window open: when the
// session manager asks the application to commit its data, and on SIGTERM, which a session
// sends before it kills what is left. It never asks the user and never blocks; after SIGTERM
// the process ends with status 0.
class SessionEnd : public QObject {
    Q_OBJECT

public:
    explicit SessionEnd(QWidget* window);
    ~SessionEnd() override;

private:
    void SaveWindow();
    void EndProcess();

    QWidget* window_;
};

} // namespace bitremap
