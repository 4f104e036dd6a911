#include "window/application.h"

#include "window/build_info.h"
#include "window/error_display.h"

#include <exception>

namespace bitremap {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationVersion(QString::fromLatin1(kVersion));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (event->type() != SessionEndEvent())
            ShowError(error.what());
        return true;
    }
}

QEvent::Type Application::SessionEndEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace bitremap
