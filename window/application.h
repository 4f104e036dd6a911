#pragma once

#include <QApplication>
#include <QEvent>

namespace bitremap {

// The application object. It is the one place that catches errors: an exception that escapes
// an event handler ends that handler here and is shown in the error box, and the event loop goes
// on. Qt itself is never unwound by an exception past this point.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The event that asks the main window to save its table because the user's session is
    // ending. Nobody is left to read a box then, so an error while handling it is not shown.
    static QEvent::Type SessionEndEvent();
};

} // namespace bitremap
