// SPDX-License-Identifier: MIT
#pragma once

#include "window/translation.h"

#include <QApplication>

#include <functional>

namespace bitremap {

// The application object. It is the one place that catches errors: an exception that escapes
// an event handler ends that handler here and is shown in the error box, and the event loop goes
// on. Running out of memory shows "Not enough memory" rather than the exception's own text, which
// names only its type. It installs the translation for the system's language.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs handler as an event of its own and returns when it is done. Handlers that Qt calls
    // from inside its own code, such as a button's clicked signal, run so: an error then unwinds
    // from the handler through QApplication::notify(), which lets it pass, to notify() here, and
    // never through a widget's code or a signal's emission, which are not written for
    // exceptions.
    static void Handle(const std::function<void()>& handler);
    // The same for work done while the user's session ends: nobody is left to read a box then,
    // so an error is not shown.
    static void HandleSilently(const std::function<void()>& handler);

protected:
    bool event(QEvent* event) override;

private:
    // In the language the user's system is set to.
    Translation translation_{QLocale::system()};
};

} // namespace bitremap
