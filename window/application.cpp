// SPDX-License-Identifier: MIT
#include "window/application.h"

#include "conversion/conversion.h"
#include "window/build_info.h"
#include "window/error_display.h"

#include <QEvent>

#include <exception>
#include <new>
#include <string_view>

namespace bitremap {
namespace {

// What std::bad_alloc tells the user, whose own text names no more than the exception's type.
constexpr std::string_view kNotEnoughMemory = "Not enough memory";

// Carries a handler through Qt's event delivery, so that it runs in Application::event() beneath
// the catch clauses of notify(), with a mark of whether a failure may open the error box.
class HandlerEvent : public QEvent {
public:
    HandlerEvent(const std::function<void()>& handler, bool showsErrors)
        : QEvent(Type()), handler_(handler), showsErrors_(showsErrors) {}

    // The static registers the number once, on the first call; later calls compare against the
    // same one.
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(registerEventType());
        return type;
    }

    void Run() const { handler_(); }
    bool showsErrors() const { return showsErrors_; }

private:
    // A reference, not a copy: the handler must outlive the event, which holds because the event
    // is sent and not posted.
    const std::function<void()>& handler_;
    bool showsErrors_;
};

// The type is tested before the cast, since notify() sees events of other classes too; those
// report their errors.
bool ShowsErrors(const QEvent* event) {
    return event->type() != HandlerEvent::Type() ||
           static_cast<const HandlerEvent*>(event)->showsErrors();
}

void Report(const QEvent* event, std::string_view message) {
    if (ShowsErrors(event))
        ShowError(message);
}

void SendHandlerEvent(const std::function<void()>& handler, bool showsErrors) {
    // The event can live on the stack because sendEvent() returns only after the handler has run.
    HandlerEvent event(handler, showsErrors);
    QCoreApplication::sendEvent(qApp, &event);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationVersion(QString::fromLatin1(kVersion));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& error) {
        // The whole message: an entry or the input line may hold a zero character.
        Report(event, error.message());
    } catch (const std::bad_alloc&) {
        // Stands before std::exception, its base class, which would otherwise take it.
        Report(event, kNotEnoughMemory);
    } catch (const std::exception& error) {
        Report(event, error.what());
    }
    // Reached after a caught error alone: the event counts as handled.
    return true;
}

void Application::Handle(const std::function<void()>& handler) {
    SendHandlerEvent(handler, true);
}

void Application::HandleSilently(const std::function<void()>& handler) {
    SendHandlerEvent(handler, false);
}

bool Application::event(QEvent* event) {
    if (event->type() != HandlerEvent::Type())
        return QApplication::event(event);
    static_cast<const HandlerEvent*>(event)->Run();
    return true;
}

} // namespace bitremap
