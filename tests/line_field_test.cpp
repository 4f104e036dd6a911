// SPDX-License-Identifier: MIT
// The long-line field against the QLineEdit it stands in for: the same keys give the same text,
// cursor, selection and clipboard; it paints the same pixels in every state; and the mouse,
// undo, context menu, input methods, blinking cursor and accessibility work as a user expects.

#include "line_field/line_field.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QStyleHints>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <poll.h>
#include <thread>
#include <utility>
#include <xcb/xcb.h>

namespace bitremap {
namespace {

// One key press, or with text set, the characters typed one by one.
struct Step {
    // The default stands for no key. A Step made by Type() keeps it, and replaying code looks at
    // typed first, so the value matters only when typed is empty.
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString typed;
};
using Steps = QList<Step>;

// Leaves typed empty, which is what marks the step as a key press: the replaying loops choose
// between keyClick and keyClicks by typed.isEmpty() alone.
Step Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {key, modifiers, {}};
}

// The text must not be empty. A step with empty text counts as a key press, and would be replayed
// as a click of Qt::Key_unknown.
Step Type(const QString& text) {
    return {Qt::Key_unknown, Qt::NoModifier, text};
}

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The offsets in the rows below refer to these 14 characters: "0x01" at 0 to 3, the comma at 4, a
// blank at 5, "0x54" at 6 to 9, a blank at 10, "0x3" at 11 to 13. Position 14 is the end. Changing
// the line silently changes what many rows exercise.
const QString kLine = QStringLiteral("0x01, 0x54 0x3");
// Six characters that occur nowhere in kLine, so a pasted text is told apart from the line's own,
// and a clipboard that still holds them shows that nothing was copied or cut.
const QString kClipboardText = QStringLiteral("0xAB, ");

// What a field shows the user after some keys.
struct Outcome {
    // The field's whole text, with line breaks and tabs as the characters they are, not as they
    // are drawn.
    QString text;
    // Counted in UTF-16 code units, as QString counts: a character outside the first plane takes
    // two.
    int cursor;
    QString selected;
    // Run() and Drop() put the clipboard here, RunMouse() the primary selection, so outcomes are
    // comparable only when the same helper made them.
    QString clipboard;

    // Defaulted, so a member added to Outcome takes part in the comparisons without further work.
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// QCOMPARE finds this overload through the namespace of its argument and prints the result when
// two outcomes differ. The array comes from QTest::toString, which allocates it with new[] for the
// caller to release.
char* toString(const Outcome& outcome) {
    return QTest::toString(QStringLiteral("text '%1', cursor %2, selected '%3', clipboard '%4'")
                               .arg(outcome.text)
                               .arg(outcome.cursor)
                               .arg(outcome.selected, outcome.clipboard));
}

// A template, so that QLineEdit and LineField, which share no interface beyond QWidget, go through
// the very same calls. A negative length selects backwards from start and leaves the cursor at the
// lower end: 7 and -3 select 4 to 7 with the cursor at 4. A length of 0 only places the cursor.
template <class Field>
Outcome Run(Field& field, const QString& text, int start, int length, const Steps& steps) {
    // The clipboard is shared by the whole program. Without this reset the second field would
    // start with whatever the first one had copied.
    QGuiApplication::clipboard()->setText(kClipboardText);
    // Replacing the text also starts the undo history anew, so a Ctrl+Z among the steps can reach
    // back only to this text and not into an earlier run.
    field.setText(text);
    field.setSelection(start, length);
    for (const Step& step : steps) {
        if (step.typed.isEmpty())
            QTest::keyClick(&field, step.key, step.modifiers);
        else
            QTest::keyClicks(&field, step.typed);
    }
    // The state is read only once, after the last step. A difference that a later step evens out
    // again goes unnoticed, which is why the rows keep their step lists short.
    return {field.text(), field.cursorPosition(), field.selectedText(),
            QGuiApplication::clipboard()->text()};
}

// One thing the mouse does, at the point just right of a cursor position and dy pixels below
// the field's middle.
struct MouseStep {
    // The kind picks the QTest call in RunMouse(). There is no kind for a triple click: a
    // doubleClick followed by a click or press at the same place makes one.
    enum Kind { press, move, release, click, doubleClick } kind;
    // RunMouse() reads neither this nor dy. Its caller turns both into a pixel first, so steps
    // given with hand-made points can leave it at 0.
    int at;
    // For a move this is the button held down meanwhile; for the other kinds it is the button that
    // is pressed or released.
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int dy = 0;
};
using MouseSteps = QList<MouseStep>;

// Replays the steps at ready-made pixels: points[k] belongs to steps[k], so points must be at
// least as long as steps. Taking pixels and not cursor positions lets both fields be hit at
// identical places, whatever position each of them makes of it.
template <class Field>
Outcome RunMouse(Field& field, const QString& text, const QList<QPoint>& points,
                 const MouseSteps& steps) {
    QGuiApplication::clipboard()->setText(kClipboardText);
    // The primary selection gets a text of its own, different from the clipboard's, so a middle
    // click shows which of the two it pasted. Where the platform has no primary selection, the
    // step is left out for both fields alike.
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(QStringLiteral("0xCD"), QClipboard::Selection);
    field.setText(text);
    for (int k = 0; k < steps.size(); ++k) {
        const MouseStep& step = steps[k];
        const QPoint point = points[k];
        switch (step.kind) {
        case MouseStep::press:
            QTest::mousePress(&field, step.button, step.modifiers, point);
            break;
        // Built by hand because QTest::mouseMove takes no modifiers, which the Shift+drag needs.
        // In a move no button changes, hence Qt::NoButton, while step.button goes in as the one
        // held; without it the move would be no drag.
        case MouseStep::move: {
            QMouseEvent move(QEvent::MouseMove, point, field.mapToGlobal(point), Qt::NoButton,
                             step.button, step.modifiers);
            QApplication::sendEvent(&field, &move);
            break;
        }
        case MouseStep::release:
            QTest::mouseRelease(&field, step.button, step.modifiers, point);
            break;
        case MouseStep::click:
            QTest::mouseClick(&field, step.button, step.modifiers, point);
            break;
        case MouseStep::doubleClick:
            QTest::mouseDClick(&field, step.button, step.modifiers, point);
            break;
        }
    }
    // The last member is the primary selection here, not the clipboard: selecting with the mouse
    // is what fills it.
    return {field.text(), field.cursorPosition(), field.selectedText(),
            QGuiApplication::clipboard()->text(QClipboard::Selection)};
}

// What a drop did: whether the field took the drag and the drop, what it shows then, and its
// text after one Ctrl+Z.
struct DropOutcome {
    // The answers to the drag's entering, its moving and the drop, in that order, as the events'
    // accepted flags.
    bool entered, moved, dropped;
    Outcome shown;
    QString undone;

    // Compares the nested Outcome too, so a drop that is accepted alike but leaves another cursor
    // or selection still fails.
    friend bool operator==(const DropOutcome&, const DropOutcome&) = default;
};

char* toString(const DropOutcome& outcome) {
    return QTest::toString(
        QStringLiteral("taken %1 %2 %3, %4, undone '%5'")
            .arg(outcome.entered)
            .arg(outcome.moved)
            .arg(outcome.dropped)
            .arg(QString::fromLocal8Bit(toString(outcome.shown)), outcome.undone));
}

// Sends a whole drag by hand: enter, move, drop. The order matters, because Qt passes moves and
// drops on to the widget that accepted the enter; after a refused enter the other two reach nobody
// and stay unaccepted, which the outcome then records.
template <class Field>
DropOutcome Drop(Field& field, const QString& text, int start, int length, QPoint point,
                 const QMimeData& mime) {
    QGuiApplication::clipboard()->setText(kClipboardText);
    field.setText(text);
    field.setSelection(start, length);
    // Both actions are offered, so the choice between copying and moving is left to the field.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // Drop events start out ignored, so a flag found accepted afterwards was set by the widget
    // that handled it.
    QDragEnterEvent enter(point, actions, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &enter);
    QDragMoveEvent move(point, actions, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &move);
    QDropEvent drop(point, actions, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &drop);
    // Taken before the undo below, since that changes the text, cursor and selection being
    // recorded.
    DropOutcome outcome{enter.isAccepted(),
                        move.isAccepted(),
                        drop.isAccepted(),
                        {field.text(), field.cursorPosition(), field.selectedText(),
                         QGuiApplication::clipboard()->text()},
                        {}};
    // A single Ctrl+Z: if a field split the drop into several undo steps, undone would hold a
    // half-way text and differ from the reference.
    QTest::keyClick(&field, Qt::Key_Z, kCtrl);
    outcome.undone = field.text();
    return outcome;
}

// The reference: a QLineEdit below field, of its size and font, and like it without a length
// limit.
std::unique_ptr<QLineEdit> ReferenceFor(LineField& field) {
    // The parent is the field's, and the caller owns the pointer as well. That works because the
    // pointer goes out of scope at the end of the test function, before cleanup() deletes the
    // window; a QWidget deleted first takes itself off its parent.
    auto reference = std::make_unique<QLineEdit>(field.parentWidget());
    reference->setFont(field.font());
    // QLineEdit cuts texts at 32767 characters by default. Some rows go beyond that, for example
    // 20000 smileys, which are 40000 code units.
    reference->setMaxLength(std::numeric_limits<int>::max());
    // With the field at y 10 and 21 pixels high, this lands at y 35 and ends inside the 60 pixel
    // high window, clear of the field.
    reference->setGeometry(field.geometry().translated(0, field.height() + 4));
    // A child added to a window that is already on screen stays hidden until it is shown itself.
    reference->show();
    return reference;
}

QImage Rendered(QWidget& widget, qreal scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A fixed colour under the widget gives pixels it does not fully cover the same value in both
    // images, instead of uninitialised memory. It is also a colour that is easy to spot in a saved
    // image.
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// The point in field just right of the cursor position.
QPoint PointAt(const LineField& field, int position) {
    // Scans the middle row from the left and returns the first pixel whose click position is the
    // wanted one or more. This relies on positions growing with x, as in left-to-right text, and
    // on the view as it is scrolled now: a position left of the view gives x 0.
    const int y = field.height() / 2;
    for (int x = 0; x < field.width(); ++x) {
        if (field.cursorPositionAt({x, y}) >= position)
            return {x, y};
    }
    // No pixel reaches the position, so the last column is used. Rows use this on purpose:
    // position 100 in a line of 14 characters means a click past the end.
    return {field.width() - 1, y};
}

// The ways text comes into a field from elsewhere.
enum class Insertion { paste, middleClick, drop, inputMethodCommit };

// All four ways act at the cursor: the paste and the commit do so by nature, the middle click and
// the drop because the point is taken there. That lets one expected text and cursor serve for each
// way.
void Insert(LineField& field, Insertion way, const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QPoint point = PointAt(field, field.cursorPosition());
    switch (way) {
    case Insertion::paste:
        clipboard->setText(text);
        QTest::keyClick(&field, Qt::Key_V, kCtrl);
        break;
    case Insertion::middleClick:
        // Needs a platform with a primary selection; the caller skips the row where there is none.
        clipboard->setText(text, QClipboard::Selection);
        QTest::mouseClick(&field, Qt::MiddleButton, {}, point);
        break;
    // The mime data lives in this block because the events only point to it, so it has to outlast
    // both sends.
    case Insertion::drop: {
        QMimeData mime;
        mime.setText(text);
        // Qt delivers a drop only to a widget that took the drag.
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&field, &enter);
        QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&field, &drop);
        break;
    }
    // An event with a commit string and no preedit text is what an input method sends when it has
    // finished composing.
    case Insertion::inputMethodCommit: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(&field, &commit);
        break;
    }
    }
}

// Another program that holds bytes in the X clipboard or primary selection (mode) under
// target, or under UTF8_STRING where target is empty, until it is destroyed: xclip.
class ForeignHolder {
public:
    // Starts xclip and feeds it the bytes, but does not wait until it owns the selection. A test
    // has to poll the clipboard before it relies on the text. With -quiet xclip stays in the
    // foreground, so the process held here is the owner itself and can be ended.
    ForeignHolder(QClipboard::Mode mode, const QByteArray& bytes, const QString& target) {
        QStringList arguments{"-quiet", "-i", "-selection",
                              mode == QClipboard::Clipboard ? "clipboard" : "primary"};
        // Without -t xclip offers its input as UTF8_STRING, so an empty target adds nothing to the
        // arguments.
        if (!target.isEmpty())
            arguments << "-t" << target;
        xclip_.start("xclip", arguments);
        xclip_.write(bytes);
        // QProcess only queues what is written. The loop pushes megabytes through the pipe, and it
        // also ends when nothing could be written for ten seconds or the program did not start.
        while (xclip_.bytesToWrite() > 0 && xclip_.waitForBytesWritten(10000)) {
        }
        // xclip reads its input to the end before it takes the selection, so the pipe has to be
        // closed for the selection to change hands.
        xclip_.closeWriteChannel();
    }
    ~ForeignHolder() {
        // Killing the owner drops the selection. Waiting afterwards makes sure the process is gone
        // before the next test uses the clipboard.
        xclip_.kill();
        xclip_.waitForFinished();
    }
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

private:
    QProcess xclip_;
};

// A program that takes the X clipboard and then answers no request for it, until it is
// destroyed.
class SilentHolder {
public:
    // Opens a connection of its own to the display, so that the X server and Qt see another
    // client. No event is ever read from it, and that alone is what leaves requests for the
    // clipboard unanswered.
    SilentHolder() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // A selection needs a window as its owner. An input-only one of one pixel that is never
        // mapped does for that and shows nothing.
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* clipboard = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        xcb_set_selection_owner(connection_, window, clipboard->atom, XCB_CURRENT_TIME);
        // The reply itself is thrown away. Waiting for it sends the requests queued so far and
        // returns only after the server has handled them, so the clipboard has changed hands when
        // the constructor ends.
        std::free(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, clipboard->atom), nullptr));
        std::free(clipboard);
    }
    // Closing the connection makes the server destroy its window, and with it the ownership of the
    // clipboard.
    ~SilentHolder() { xcb_disconnect(connection_); }
    SilentHolder(const SilentHolder&) = delete;
    SilentHolder& operator=(const SilentHolder&) = delete;

private:
    xcb_connection_t* connection_;
};

// A program that holds the X clipboard as UTF8_STRING and sends it as an incremental transfer
// whose announced size is claimed rather than true: bytes in one increment, then the empty one
// that ends it. It answers from a thread of its own until it is destroyed.
class AnnouncingHolder {
public:
    // Does the round trips for the atoms on the calling thread, takes the clipboard, and only then
    // starts the thread. From there on requestor_, property_ and sent_ belong to that thread
    // alone, and stop_ is the only member both sides use while it runs.
    AnnouncingHolder(QByteArray bytes, uint32_t claimed)
        : connection_(xcb_connect(nullptr, nullptr)), bytes_(std::move(bytes)), claimed_(claimed) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        targets_ = Atom("TARGETS");
        utf8_ = Atom("UTF8_STRING");
        incremental_ = Atom("INCR");
        xcb_set_selection_owner(connection_, window, Atom("CLIPBOARD"), XCB_CURRENT_TIME);
        // xcb keeps requests in a buffer. Without the flush the server might not learn of the new
        // owner until something else is sent.
        xcb_flush(connection_);
        // Comes last, as the thread uses the connection and the atoms as soon as it runs.
        server_ = std::thread([this] { Serve(); });
    }
    // The order is fixed: ask the thread to stop, wait until it has, then close the connection it
    // was reading from. The wait is short, since the thread looks at stop_ at least every 20
    // milliseconds while it is idle.
    ~AnnouncingHolder() {
        stop_ = true;
        server_.join();
        xcb_disconnect(connection_);
    }
    AnnouncingHolder(const AnnouncingHolder&) = delete;
    AnnouncingHolder& operator=(const AnnouncingHolder&) = delete;

private:
    // Asks the server for an atom and waits for the answer; the 0 has the atom created if it does
    // not exist yet. The reply is allocated by xcb and freed here, so the value is copied out
    // first.
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    // The thread's loop. A blocking wait for events could not be ended from the destructor, so it
    // takes what is there and otherwise sleeps on the socket for up to 20 milliseconds before
    // looking at stop_ again.
    void Serve() {
        while (!stop_) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (event == nullptr) {
                pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
                poll(&socket, 1, 20);
                continue;
            }
            // The top bit of the type only says that another client sent the event, so it is
            // masked off before comparing.
            const auto type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST)
                Answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            else if (type == XCB_PROPERTY_NOTIFY)
                SendNext(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
            std::free(event);
        }
    }

    // Handles one request: TARGETS gets the list of two formats, UTF8_STRING the start of an
    // incremental transfer, anything else a refusal. The property is written before the
    // notification goes out, because the requestor reads it as soon as it is told.
    void Answer(const xcb_selection_request_event_t& request) {
        xcb_atom_t property = request.property;
        if (request.target == targets_) {
            const std::array<xcb_atom_t, 2> offered{targets_, utf8_};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, offered.size(), offered.data());
        } else if (request.target == utf8_) {
            // The requestor's deletion of the property asks for each next increment.
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // Asks for property changes on the requestor's window, so that SendNext() hears when
            // the property is deleted. Event masks are kept per client, so this takes nothing away
            // from the window's own program. It has to come before the notification, or the first
            // deletion could be missed.
            xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK,
                                         &events);
            // The property has the type INCR and holds one 32 bit number, the claimed size. It has
            // no connection with bytes_.size(), which is the point of the class.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                incremental_, 32, 1, &claimed_);
            // Remembers whose property to watch and starts the count again, so a second request
            // gets the bytes from the beginning. There is room for one transfer at a time.
            requestor_ = request.requestor;
            property_ = property;
            sent_ = 0;
        } else {
            // A notification without a property tells the requestor that the format is not
            // available.
            property = XCB_ATOM_NONE;
        }
        // Echoes the request's time, window, selection and target, by which the requestor matches
        // the answer to its question.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    // Sends one increment for each deletion of the property. The first deletion finds sent_ at 0
    // and brings the bytes, the second finds 1 and brings the empty increment that ends the
    // transfer, and the third, of that empty one, finds 2 and is ignored.
    void SendNext(const xcb_property_notify_event_t& notify) {
        // Writing the property also raises an event, with another state. Without the test for a
        // deletion the holder would answer its own writes.
        if (notify.window != requestor_ || notify.atom != property_ ||
            notify.state != XCB_PROPERTY_DELETE || sent_ > 1)
            return;
        const QByteArray increment = sent_++ == 0 ? bytes_ : QByteArray();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor_, property_, utf8_, 8,
                            static_cast<uint32_t>(increment.size()), increment.constData());
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    // Constant, like claimed_, so the thread can read them without a lock.
    const QByteArray bytes_;
    const uint32_t claimed_;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    xcb_atom_t incremental_ = XCB_ATOM_NONE;
    // The window and property of the running transfer, set by Answer() and compared by SendNext().
    // They are none until the first request for the text.
    xcb_window_t requestor_ = XCB_WINDOW_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    // Increments sent in the running transfer: 0 before the bytes, 1 after them, 2 once the empty
    // one has gone out.
    int sent_ = 0;
    // Atomic because the destructor sets it on one thread while Serve() reads it on the other.
    std::atomic<bool> stop_ = false;
    std::thread server_;
};

// The labels in the menu's order, without separators, cut at the tab before the shortcut, and with
// " (off)" behind the disabled ones. One comparison of lists thus covers the order, the wording
// and the states together.
QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts += action->text().section(u'\t', 0, 0) +
                     (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return texts;
}

// The text is the label with its mnemonic's ampersand, such as "&Copy", and without the shortcut.
// Null when the menu has no such entry.
QAction* ActionNamed(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text().section(u'\t', 0, 0) == text)
            return action;
    }
    return nullptr;
}

// A style that notes the text of each menu entry it draws: the label and, after a tab, the
// shortcut that the menu shows beside it.
class MenuEntryRecorder : public QProxyStyle {
public:
    // Notes the entry and then lets the real style draw it, so the menu paints as usual. Only menu
    // items are noted; the other parts of a menu come through this function as well, and
    // separators are items without a label.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            element == CE_MenuItem && item != nullptr &&
            item->menuItemType != QStyleOptionMenuItem::Separator)
            entries += item->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because QStyle declares drawControl() const, and that is where the list grows.
    mutable QStringList entries;
};

// An action of the field's owner, with a shortcut that the field would otherwise take itself.
QAction* OwnersAction(QWidget* owner, const char* text, int* triggered) {
    auto* action = new QAction(QString::fromLatin1(text), owner);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QObject::connect(action, &QAction::triggered, [triggered] { ++*triggered; });
    return action;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration; one with a "_data" companion
// runs once for each row that adds. init() and cleanup() surround each run, so no row sees
// another's field. Tests ending in "AsInLineEdit" hold no expected values of their own: they put a
// QLineEdit of the running Qt through the same steps and compare, so a change in Qt's behaviour
// shows up as a failure.
class LineFieldTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysActAsInLineEdit_data();
    void keysActAsInLineEdit();
    void enterIsLeftToTheWindow();
    void shortcutOverrideAsInLineEdit_data();
    void shortcutOverrideAsInLineEdit();
    void windowShortcutsWaitWhileFieldHasFocus();
    void lineBreaksAndTabsStayCharacters();
    void insertedTextAsOneLine_data();
    void insertedTextAsOneLine();

    void undoStepsAsAUserMeansThem_data();
    void undoStepsAsAUserMeansThem();
    void clipboardGetsTextOnlyWhenAsked();
    void clipboardKeepsWhatWasCopied_data();
    void clipboardKeepsWhatWasCopied();
    void typingAtTheStartCopiesNothing_data();
    void typingAtTheStartCopiesNothing();
    void pasteFromAnotherProgram_data();
    void pasteFromAnotherProgram();
    void longPasteFromAnotherProgramHasRoom();
    void pasteFromAHolderThatNeverAnswersBringsNothing();
    void pasteOfAnIncrementalTransferThatClaimsGigabytes();
    void pasteOfUtf8Bytes_data();
    void pasteOfUtf8Bytes();

    void mouseActsAsInLineEdit_data();
    void mouseActsAsInLineEdit();
    void pressAndDragSelect();
    void dragBeyondTheEdgeScrolls();
    void doubleClickSelectsWordTripleClickAll();

    void dropAsInLineEdit_data();
    void dropAsInLineEdit();
    void dropCursorLooksLikeLineEdit();

    void contextMenuOffersTheStandardActions();
    void contextMenuActionsWork();
    void contextMenuStatesAsInLineEdit_data();
    void contextMenuStatesAsInLineEdit();
    void rightClickOpensContextMenu();
    void contextMenuShowsTheOwnersActionsAfterPaste();
    void contextMenuShowsTheOwnersShortcuts();
    void ownersActionTriggeredFromTheMenu();
    void ownersShortcutWorksWhileFieldHasFocus();

    void inputMethodPreeditAndCommit();
    void inputMethodSeesTextAroundCursor();

    void looksLikeLineEdit_data();
    void looksLikeLineEdit();
    void shapedScriptLooksLikeLineEdit();
    void scriptsShowAsInLineEdit_data();
    void scriptsShowAsInLineEdit();
    void clicksLandAsInLineEdit_data();
    void clicksLandAsInLineEdit();
    void quickSelectionAsInLineEdit_data();
    void quickSelectionAsInLineEdit();
    void cursorBlinksWhileFocused();
    void cursorHiddenWhileContextMenuIsOpen();
    void selectionAfterWindowHiddenAndShownAsInLineEdit();

    void longLineKeepsCursorInView();
    void longLineStaysWhole();

    void accessibleTextFollowsField();
    void callsActAsInLineEdit_data();
    void callsActAsInLineEdit();
    void accessiblePiecesOfText_data();
    void accessiblePiecesOfText();
    void accessibleEditsAreUndoSteps_data();
    void accessibleEditsAreUndoSteps();

private:
    // Owns the field and whatever else a test gives it as a child. Resetting it in the middle of a
    // test is allowed, as cleanup() copes with a window that is gone.
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its child, so it dangles once the window has been reset.
    LineField* field_ = nullptr;
};

// A new window and field for each row. The focus is set after the window has become active,
// because key handling, the blinking cursor and the shortcuts depend on a window that really has
// the keyboard.
void LineFieldTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(320, 60);
    field_ = new LineField(window_.get());
    // Leaves a margin of 10 pixels at the left and top, and room below for the QLineEdit that
    // ReferenceFor() places there.
    field_->setGeometry(10, 10, 297, 21);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    field_->setFocus();
}

// The window goes first and the clipboard is cleared after it, so that neither a field nor what it
// copied lasts into the next row.
void LineFieldTest::cleanup() {
    window_.reset();
    QGuiApplication::clipboard()->clear();
}

// Each row gives a text, a selection as for setSelection() and the steps to replay. There is no
// column for the result, because the QLineEdit supplies it. A new row therefore needs no
// expectation, only steps that would tell a wrong field from a right one.
void LineFieldTest::keysActAsInLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<Steps>("steps");

    // Four code units: "a" at 0, the surrogate pair at 1 and 2, "b" at 3. A field that moved or
    // deleted by single units would stop inside the pair or leave half of it.
    const QString pair = QStringLiteral("a\U0001F600b");
    // The "e" at 1 and the combining accent at 2 form one visible letter, with "b" at 3. Cursor
    // keys and deleting need not treat that letter alike, so both are tried.
    const QString accent = QStringLiteral("ae\u0301b");
    QTest::newRow("typing") << kLine << 14 << 0 << Steps{Type("0x9, x")};
    QTest::newRow("typing over a selection") << kLine << 6 << 4 << Steps{Type("0xFF")};
    QTest::newRow("Backspace") << kLine << 5 << 0 << Steps{Press(Qt::Key_Backspace)};
    QTest::newRow("Backspace at the start") << kLine << 0 << 0 << Steps{Press(Qt::Key_Backspace)};
    QTest::newRow("Backspace on a selection") << kLine << 2 << 5 << Steps{Press(Qt::Key_Backspace)};
    QTest::newRow("Backspace after a surrogate pair")
        << pair << 3 << 0 << Steps{Press(Qt::Key_Backspace)};
    QTest::newRow("Delete") << kLine << 5 << 0 << Steps{Press(Qt::Key_Delete)};
    QTest::newRow("Delete at the end") << kLine << 14 << 0 << Steps{Press(Qt::Key_Delete)};
    // Selects backwards from 7 to 4, which puts the cursor at the start of the selection and not
    // at its end.
    QTest::newRow("Delete on a selection") << kLine << 7 << -3 << Steps{Press(Qt::Key_Delete)};
    QTest::newRow("Delete before an accented letter")
        << accent << 1 << 0 << Steps{Press(Qt::Key_Delete)};
    // Position 9 lies between the "5" and the "4" of "0x54", so only the part of the word before
    // the cursor is in question.
    QTest::newRow("Ctrl+Backspace inside a word")
        << kLine << 9 << 0 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Backspace after a blank")
        << kLine << 11 << 0 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Backspace on a selection")
        << kLine << 6 << 4 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Delete on a selection")
        << kLine << 6 << 4 << Steps{Press(Qt::Key_Delete, kCtrl)};
    // The same characters as 6 and 4 select, but with the cursor at 6 instead of 10. The word to
    // be deleted is sought from the cursor, so the direction can matter.
    QTest::newRow("Ctrl+Backspace on a selection made backwards")
        << kLine << 10 << -4 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Delete on a selection made backwards")
        << kLine << 10 << -4 << Steps{Press(Qt::Key_Delete, kCtrl)};
    QTest::newRow("Ctrl+Backspace on a selection inside a word")
        << kLine << 7 << 2 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    // "alpha" is at 0 to 4, "beta" at 6 to 9 and "gamma" at 11 to 15, with single blanks between
    // them. Position 16 is the end.
    const QString words = QStringLiteral("alpha beta gamma");
    // The selection then ends where it would grow to.
    QTest::newRow("Ctrl+Backspace on a selection up to a word's start")
        << words << 11 << 5 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Delete on a selection up to a word's end")
        << words << 6 << -6 << Steps{Press(Qt::Key_Delete, kCtrl)};
    // The rows from here look at the edges between undo steps: which edits join into one, what a
    // step selects when it is undone, and what a redo stops at. One key more or less moves such an
    // edge, so the steps are best left as they are.
    QTest::newRow("typing after an undo joins the typing before it")
        << kLine << 14 << 0
        << Steps{Type("a"), Press(Qt::Key_Backspace), Press(Qt::Key_Z, kCtrl), Type("b"),
                 Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("typing after an undo does not join across a cursor move")
        << kLine << 14 << 0
        << Steps{Type("a"), Press(Qt::Key_Home),    Type("1"), Press(Qt::Key_Z, kCtrl),
                 Type("2"), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("typing over a selection that an undo brought back")
        << kLine << 6 << 4
        << Steps{Press(Qt::Key_Delete), Type("ab"), Press(Qt::Key_Z, kCtrl), Type("Z"),
                 Press(Qt::Key_Z, kCtrl)};
    // The cut leaves an empty text, so the Ctrl+A after it has nothing to select but may still
    // count as a change of the selection in the history.
    QTest::newRow("undo of typing after a cut and Select All of nothing")
        << kLine << 0 << 14
        << Steps{Press(Qt::Key_X, kCtrl), Press(Qt::Key_A, kCtrl), Type("a"),
                 Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("undo of Ctrl+Backspace and a Backspace")
        << words << 16 << 0
        << Steps{Press(Qt::Key_Backspace, kCtrl), Press(Qt::Key_Backspace),
                 Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("undo of a selection's Backspace and a Delete")
        << words << 6 << 5
        << Steps{Press(Qt::Key_Backspace), Press(Qt::Key_Delete), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("undo of a selection's Delete and Backspaces, then typing")
        << words << 6 << 5 << Steps{Press(Qt::Key_Delete),    Press(Qt::Key_Backspace),
                                    Press(Qt::Key_Backspace), Type("x"),
                                    Press(Qt::Key_Z, kCtrl),  Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("redo of deleted words selects them again")
        << words << 16 << 0
        << Steps{Press(Qt::Key_Backspace, kCtrl), Press(Qt::Key_Backspace, kCtrl),
                 Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("redo of the last step")
        << words << 16 << 0
        << Steps{Press(Qt::Key_Backspace, kCtrl), Press(Qt::Key_Z, kCtrl),
                 Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("redo twice after typing and a paste") << words << 5 << 0
                                                         << Steps{Type("xy"),
                                                                  Press(Qt::Key_V, kCtrl),
                                                                  Press(Qt::Key_Z, kCtrl),
                                                                  Press(Qt::Key_Z, kCtrl),
                                                                  Press(Qt::Key_Z, kCtrlShift),
                                                                  Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("redo of typing before a Backspace") << words << 5 << 0
                                                       << Steps{Type("xy"),
                                                                Press(Qt::Key_Left),
                                                                Press(Qt::Key_Backspace),
                                                                Press(Qt::Key_Z, kCtrl),
                                                                Press(Qt::Key_Z, kCtrl),
                                                                Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("redo of Deletes before a Delete")
        << words << 0 << 0
        << Steps{Press(Qt::Key_Delete),       Press(Qt::Key_Delete),   Press(Qt::Key_Right),
                 Press(Qt::Key_Delete),       Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrl),
                 Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("redo of a Backspace before typing over a selection")
        << words << 16 << 0
        << Steps{
               Press(Qt::Key_Backspace), Press(Qt::Key_Left, kShift), Type("Q"),
               Press(Qt::Key_Z, kCtrl),  Press(Qt::Key_Z, kCtrl),     Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("undo of Select All and Backspace")
        << kLine << 3 << 0
        << Steps{Press(Qt::Key_A, kCtrl), Press(Qt::Key_Backspace), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("undo of typing after Select All and Backspace")
        << kLine << 3 << 0
        << Steps{Press(Qt::Key_A, kCtrl), Press(Qt::Key_Backspace), Type("ab"),
                 Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("undo twice of typing after Select All and Backspace")
        << kLine << 3 << 0
        << Steps{Press(Qt::Key_A, kCtrl), Press(Qt::Key_Backspace), Type("ab"),
                 Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("undo of typing over Select All")
        << kLine << 3 << 0 << Steps{Press(Qt::Key_A, kCtrl), Type("ab"), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("redo after Backspaces puts the cursor back")
        << words << 16 << 0
        << Steps{Press(Qt::Key_Backspace), Press(Qt::Key_Backspace),    Press(Qt::Key_Left),
                 Press(Qt::Key_Backspace), Press(Qt::Key_Z, kCtrl),     Press(Qt::Key_Z, kCtrl),
                 Press(Qt::Key_Z, kCtrl),  Press(Qt::Key_Z, kCtrlShift)};
    // A flag is two regional indicators of two code units each, so 40 flags are 160 code units.
    // The run is long because such indicators pair up from its start, and a field that looks at
    // only a part of it can pair them wrongly.
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA").repeated(40);
    QTest::newRow("Right and Backspace over flags")
        << flags << 0 << 0 << Steps{Press(Qt::Key_Right), Press(Qt::Key_Backspace)};
    // The Backspace takes one indicator of the first flag, which leaves 79. They pair up anew from
    // the start, so the last one now stands alone, and Left from the end must take that into
    // account.
    QTest::newRow("Left over flags after a Backspace split one")
        << flags << 0 << 0
        << Steps{Press(Qt::Key_Home), Press(Qt::Key_Right), Press(Qt::Key_Backspace),
                 Press(Qt::Key_End),  Press(Qt::Key_Left),  Press(Qt::Key_Left),
                 Press(Qt::Key_Left)};
    QTest::newRow("Left over flags from the end")
        << flags << 160 << 0
        << Steps{Press(Qt::Key_Left), Press(Qt::Key_Left), Press(Qt::Key_Left)};
    QTest::newRow("Ctrl+Delete inside a word")
        << kLine << 7 << 0 << Steps{Press(Qt::Key_Delete, kCtrl)};
    QTest::newRow("Ctrl+Delete before a comma")
        << kLine << 4 << 0 << Steps{Press(Qt::Key_Delete, kCtrl), Press(Qt::Key_Delete, kCtrl)};
    QTest::newRow("Left and Right")
        << kLine << 5 << 0 << Steps{Press(Qt::Key_Left), Press(Qt::Key_Left), Press(Qt::Key_Right)};
    QTest::newRow("Left at the start") << kLine << 0 << 0 << Steps{Press(Qt::Key_Left)};
    QTest::newRow("Left ends a selection at its start")
        << kLine << 3 << 5 << Steps{Press(Qt::Key_Left)};
    QTest::newRow("Right ends a selection at its end")
        << kLine << 8 << -5 << Steps{Press(Qt::Key_Right)};
    QTest::newRow("Right over a surrogate pair") << pair << 1 << 0 << Steps{Press(Qt::Key_Right)};
    QTest::newRow("Right over an accented letter")
        << accent << 1 << 0 << Steps{Press(Qt::Key_Right)};
    QTest::newRow("Ctrl+Right by words")
        << kLine << 0 << 0
        << Steps{Press(Qt::Key_Right, kCtrl), Press(Qt::Key_Right, kCtrl),
                 Press(Qt::Key_Right, kCtrl), Press(Qt::Key_Right, kCtrl)};
    QTest::newRow("Ctrl+Left by words")
        << kLine << 14 << 0
        << Steps{Press(Qt::Key_Left, kCtrl), Press(Qt::Key_Left, kCtrl), Press(Qt::Key_Left, kCtrl),
                 Press(Qt::Key_Left, kCtrl)};
    // Each word is 302 characters long, and with the comma and blank between them the line has
    // 606, the start position of the Ctrl+Left row. A word is wider than the field, so its edge
    // lies outside what is visible.
    const QString longWords = "0x" + QString(300, u'1') + ", 0x" + QString(300, u'2');
    QTest::newRow("Ctrl+Right over words longer than a screen")
        << longWords << 0 << 0
        << Steps{Press(Qt::Key_Right, kCtrl), Press(Qt::Key_Right, kCtrl),
                 Press(Qt::Key_Right, kCtrl)};
    QTest::newRow("Ctrl+Left over words longer than a screen")
        << longWords << 606 << 0
        << Steps{Press(Qt::Key_Left, kCtrl), Press(Qt::Key_Left, kCtrl),
                 Press(Qt::Key_Left, kCtrl)};
    QTest::newRow("Shift+Right and Shift+Left")
        << kLine << 4 << 0
        << Steps{Press(Qt::Key_Right, kShift), Press(Qt::Key_Right, kShift),
                 Press(Qt::Key_Left, kShift)};
    // The selection runs from 4 to 6 with the cursor at 6. Three presses take the cursor to 5, 4
    // and 3, so the selection shrinks to nothing and then grows on the other side of the anchor.
    QTest::newRow("Shift+Left past the anchor")
        << kLine << 4 << 2
        << Steps{Press(Qt::Key_Left, kShift), Press(Qt::Key_Left, kShift),
                 Press(Qt::Key_Left, kShift)};
    QTest::newRow("Ctrl+Shift+Right and Ctrl+Shift+Left")
        << kLine << 7 << 0
        << Steps{Press(Qt::Key_Right, kCtrlShift), Press(Qt::Key_Right, kCtrlShift),
                 Press(Qt::Key_Left, kCtrlShift)};
    QTest::newRow("Home and End") << kLine << 5 << 0 << Steps{Press(Qt::Key_Home)};
    QTest::newRow("End drops the selection") << kLine << 2 << 3 << Steps{Press(Qt::Key_End)};
    QTest::newRow("Shift+Home") << kLine << 5 << 0 << Steps{Press(Qt::Key_Home, kShift)};
    QTest::newRow("Shift+End") << kLine << 5 << 0 << Steps{Press(Qt::Key_End, kShift)};
    QTest::newRow("Ctrl+A") << kLine << 5 << 0 << Steps{Press(Qt::Key_A, kCtrl)};
    QTest::newRow("Ctrl+C") << kLine << 6 << 4 << Steps{Press(Qt::Key_C, kCtrl)};
    QTest::newRow("Ctrl+C without a selection")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_C, kCtrl)};
    QTest::newRow("Ctrl+Insert") << kLine << 6 << 4 << Steps{Press(Qt::Key_Insert, kCtrl)};
    QTest::newRow("Ctrl+X") << kLine << 6 << 5 << Steps{Press(Qt::Key_X, kCtrl)};
    QTest::newRow("Shift+Delete") << kLine << 6 << 5 << Steps{Press(Qt::Key_Delete, kShift)};
    QTest::newRow("Ctrl+V") << kLine << 6 << 0 << Steps{Press(Qt::Key_V, kCtrl)};
    QTest::newRow("Ctrl+V over a selection") << kLine << 0 << 6 << Steps{Press(Qt::Key_V, kCtrl)};
    QTest::newRow("Shift+Insert") << kLine << 14 << 0 << Steps{Press(Qt::Key_Insert, kShift)};
    QTest::newRow("cut and paste elsewhere")
        << kLine << 0 << 6
        << Steps{Press(Qt::Key_X, kCtrl), Press(Qt::Key_End), Press(Qt::Key_V, kCtrl)};
    QTest::newRow("Ctrl+Z after typing")
        << kLine << 14 << 0 << Steps{Type(", 0x4"), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Z after a paste")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_V, kCtrl), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Shift+Z") << kLine << 6 << 0
                                  << Steps{Press(Qt::Key_V, kCtrl), Press(Qt::Key_Z, kCtrl),
                                           Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("Ctrl+Y") << kLine << 6 << 0
                            << Steps{Press(Qt::Key_Backspace), Press(Qt::Key_Z, kCtrl),
                                     Press(Qt::Key_Y, kCtrl)};
    QTest::newRow("Ctrl+Z with nothing to undo")
        << kLine << 3 << 0 << Steps{Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl with a letter types nothing")
        << kLine << 3 << 0 << Steps{Press(Qt::Key_Q, kCtrl)};
    QTest::newRow("Ctrl+Delete on a selection")
        << kLine << 2 << 5 << Steps{Press(Qt::Key_Delete, kCtrl)};
    QTest::newRow("Ctrl+Backspace on a selection")
        << kLine << 9 << -4 << Steps{Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Backspace over a comma and blank")
        << kLine << 6 << 0
        << Steps{Press(Qt::Key_Backspace, kCtrl), Press(Qt::Key_Backspace, kCtrl)};
    QTest::newRow("Ctrl+Delete over a comma and blank")
        << kLine << 4 << 0 << Steps{Press(Qt::Key_Delete, kCtrl), Press(Qt::Key_Delete, kCtrl)};
    QTest::newRow("Ctrl+Right from inside a selection")
        << kLine << 2 << 3 << Steps{Press(Qt::Key_Right, kCtrl)};
    QTest::newRow("Ctrl+Shift+Left over a selection's anchor")
        << kLine << 7 << 4
        << Steps{Press(Qt::Key_Left, kCtrlShift), Press(Qt::Key_Left, kCtrlShift),
                 Press(Qt::Key_Left, kCtrlShift)};
    QTest::newRow("Shift+Home then Shift+End")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_Home, kShift), Press(Qt::Key_End, kShift)};
    QTest::newRow("Shift+End from a backward selection")
        << kLine << 9 << -3 << Steps{Press(Qt::Key_End, kShift)};
    QTest::newRow("Home drops the selection") << kLine << 4 << 6 << Steps{Press(Qt::Key_Home)};
    QTest::newRow("Ctrl+Home and Ctrl+End")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_Home, kCtrl), Press(Qt::Key_End, kCtrl)};
    QTest::newRow("Up and Down") << kLine << 6 << 0
                                 << Steps{Press(Qt::Key_Up), Press(Qt::Key_Down)};
    QTest::newRow("Ctrl+K cuts the rest of the line")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_K, kCtrl)};
    QTest::newRow("Ctrl+U cuts the whole line")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_U, kCtrl)};
    QTest::newRow("Ctrl+Shift+Insert")
        << kLine << 6 << 2 << Steps{Press(Qt::Key_Insert, kCtrlShift)};
    // What Ctrl with a letter does comes from the platform's key bindings and differs between
    // them, so only the QLineEdit beside the field can tell what is right.
    QTest::newRow("Ctrl+D") << kLine << 6 << 0 << Steps{Press(Qt::Key_D, kCtrl)};
    QTest::newRow("Ctrl+E") << kLine << 6 << 0 << Steps{Press(Qt::Key_E, kCtrl)};
    QTest::newRow("Shift+Delete without a selection")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_Delete, kShift)};
    QTest::newRow("Ctrl+X without a selection")
        << kLine << 6 << 0 << Steps{Press(Qt::Key_X, kCtrl)};
    QTest::newRow("Ctrl+V twice, Ctrl+Z twice")
        << kLine << 14 << 0
        << Steps{Press(Qt::Key_V, kCtrl), Press(Qt::Key_V, kCtrl), Press(Qt::Key_Z, kCtrl),
                 Press(Qt::Key_Z, kCtrl)};
    // After the undo a new character is typed, which ends what could be redone, so the last key
    // should find nothing to bring back.
    QTest::newRow("typing after Ctrl+Z drops the redo")
        << kLine << 14 << 0
        << Steps{Type("1"), Press(Qt::Key_Left),         Type("2"), Press(Qt::Key_Z, kCtrl),
                 Type("3"), Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("Ctrl+Z restores a typed-over selection")
        << kLine << 6 << 4 << Steps{Type("0xFF"), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Z after Ctrl+Backspace")
        << kLine << 10 << 0 << Steps{Press(Qt::Key_Backspace, kCtrl), Press(Qt::Key_Z, kCtrl)};
    // 26 characters with commas side by side, a brace next to a semicolon, a tab and a minus.
    // Position 25, used below, lies before the last "B", so walking left starts inside a word.
    const QString punctuated = QStringLiteral("{0x01,0x54,, 0x3};\t0xA-0xB");
    // Steps(8, ...) with round brackets is QList's constructor for a count and a value: the same
    // press eight times.
    QTest::newRow("Ctrl+Right over runs of punctuation")
        << punctuated << 0 << 0 << Steps(8, Press(Qt::Key_Right, kCtrl));
    QTest::newRow("Ctrl+Left over runs of punctuation")
        << punctuated << 25 << 0 << Steps(8, Press(Qt::Key_Left, kCtrl));
    QTest::newRow("Ctrl+Backspace over runs of punctuation")
        << punctuated << 25 << 0 << Steps(6, Press(Qt::Key_Backspace, kCtrl));
    QTest::newRow("Ctrl+Z twice after typing and Backspaces")
        << kLine << 14 << 0
        << Steps{Type("0x23"), Press(Qt::Key_Backspace), Press(Qt::Key_Backspace),
                 Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Z after Delete and Backspace")
        << kLine << 5 << 0
        << Steps{Press(Qt::Key_Delete), Press(Qt::Key_Backspace), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Z twice after typing and a cut")
        << kLine << 14 << 0
        << Steps{Type("ab"), Press(Qt::Key_Home, kShift), Press(Qt::Key_X, kCtrl),
                 Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Z after two Ctrl+Backspace")
        << kLine << 14 << 0
        << Steps{Press(Qt::Key_Backspace, kCtrl), Press(Qt::Key_Backspace, kCtrl),
                 Press(Qt::Key_Z, kCtrl)};
    QTest::newRow("Ctrl+Shift+Z after a deleted selection is back")
        << kLine << 2 << 5
        << Steps{Press(Qt::Key_Delete), Press(Qt::Key_Z, kCtrl), Press(Qt::Key_Z, kCtrlShift)};
    QTest::newRow("Shift+Backspace") << kLine << 6 << 0 << Steps{Press(Qt::Key_Backspace, kShift)};
    QTest::newRow("Alt+Backspace")
        << kLine << 14 << 0 << Steps{Type("1"), Press(Qt::Key_Backspace, Qt::AltModifier)};
    QTest::newRow("Ctrl+Shift+Backspace")
        << kLine << 9 << 0 << Steps{Press(Qt::Key_Backspace, kCtrlShift)};
    QTest::newRow("Ctrl+Shift+Delete")
        << kLine << 7 << 0 << Steps{Press(Qt::Key_Delete, kCtrlShift)};
    QTest::newRow("Alt+X") << kLine << 6 << 0 << Steps{{Qt::Key_X, Qt::AltModifier, {}}};
    QTest::newRow("Escape types nothing") << kLine << 6 << 0 << Steps{Press(Qt::Key_Escape)};
}

// The QLineEdit goes first and its outcome is kept, then the field repeats the steps. Run() resets
// the clipboard, text and selection, so the second run does not depend on the first. Each has the
// focus while it is driven, as some keys and the selection behave differently without it.
void LineFieldTest::keysActAsInLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(Steps, steps);

    auto reference = ReferenceFor(*field_);
    reference->setFocus();
    const Outcome expected = Run(*reference, text, start, length, steps);
    field_->setFocus();
    QCOMPARE(Run(*field_, text, start, length, steps), expected);
}

// The event is sent directly, since its accepted flag is what is wanted and QTest's key functions
// do not hand the event back. An ignored key goes on to the parent widgets, where a dialog can
// press its default button. It carries "\r" as a real key does, and the field must not insert that
// either.
void LineFieldTest::enterIsLeftToTheWindow() {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(field_, &press);
        QVERIFY(!press.isAccepted());
    }
    QCOMPARE(field_->text(), QString());
}

// A row is a key with the text its event would carry. The key is stored as an int because that is
// what QKeyEvent takes.
void LineFieldTest::shortcutOverrideAsInLineEdit_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("typed");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // With Ctrl held, a letter's event carries a control character numbered by the letter's place
    // in the alphabet: A gives 1, C gives 3, Z gives 26 or 0x1a. A field that took such text for
    // typing would keep the wrong keys.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* typed;
    } keys[] = {
        {"Ctrl+A", Qt::Key_A, kCtrl, "\x01"},
        {"Ctrl+Z", Qt::Key_Z, kCtrl, "\x1a"},
        {"Ctrl+Shift+Z", Qt::Key_Z, kCtrlShift, "\x1a"},
        {"Ctrl+Y", Qt::Key_Y, kCtrl, "\x19"},
        {"Ctrl+C", Qt::Key_C, kCtrl, "\x03"},
        {"Ctrl+X", Qt::Key_X, kCtrl, "\x18"},
        {"Ctrl+V", Qt::Key_V, kCtrl, "\x16"},
        {"Ctrl+K", Qt::Key_K, kCtrl, "\x0b"},
        {"Ctrl+U", Qt::Key_U, kCtrl, "\x15"},
        {"Ctrl+Q", Qt::Key_Q, kCtrl, "\x11"},
        {"Ctrl+S", Qt::Key_S, kCtrl, "\x13"},
        {"Ctrl+Insert", Qt::Key_Insert, kCtrl, ""},
        {"Shift+Insert", Qt::Key_Insert, kShift, ""},
        {"Shift+Delete", Qt::Key_Delete, kShift, ""},
        {"Ctrl+Left", Qt::Key_Left, kCtrl, ""},
        {"Ctrl+Shift+Right", Qt::Key_Right, kCtrlShift, ""},
        {"Ctrl+Home", Qt::Key_Home, kCtrl, ""},
        {"Ctrl+Backspace", Qt::Key_Backspace, kCtrl, ""},
        {"Ctrl+Delete", Qt::Key_Delete, kCtrl, ""},
        {"Shift+End", Qt::Key_End, kShift, ""},
        {"Home", Qt::Key_Home, none, ""},
        {"Left", Qt::Key_Left, none, ""},
        {"Up", Qt::Key_Up, none, ""},
        {"Backspace", Qt::Key_Backspace, none, ""},
        {"Delete", Qt::Key_Delete, none, ""},
        {"Escape", Qt::Key_Escape, none, "\x1b"},
        {"Return", Qt::Key_Return, none, "\r"},
        {"Tab", Qt::Key_Tab, none, "\t"},
        {"F2", Qt::Key_F2, none, ""},
        {"x", Qt::Key_X, none, "x"},
        {"Shift+X", Qt::Key_X, kShift, "X"},
        {"space", Qt::Key_Space, none, " "},
        {"keypad 5", Qt::Key_5, Qt::KeypadModifier, "5"},
        {"Alt+X", Qt::Key_X, Qt::AltModifier, "x"},
        {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, ""},
    };
    for (const auto& key : keys)
        QTest::newRow(key.name) << int(key.key) << key.modifiers << QString::fromLatin1(key.typed);
}

// The keys the field keeps from the window's shortcuts while it has the focus are QLineEdit's.
void LineFieldTest::shortcutOverrideAsInLineEdit() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, typed);

    auto reference = ReferenceFor(*field_);
    QList<bool> kept;
    // The QLineEdit comes first in the list, so kept[0] is the expected answer and kept[1] the
    // field's.
    for (QWidget* widget :
         {static_cast<QWidget*>(reference.get()), static_cast<QWidget*>(field_)}) {
        widget->setFocus();
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, typed);
        // Events start out accepted. Without this a key the widget does not care about would look
        // as if it had been kept.
        override.ignore();
        QApplication::sendEvent(widget, &override);
        kept += override.isAccepted();
    }
    QCOMPARE(kept[1], kept[0]);
}

// Before a key press QTest offers the key to the shortcuts, as a real press does. A shortcut of
// the window fires unless the focused widget claims the key by accepting the override event, so
// fired stays at 0 only if the field does so for both keys.
void LineFieldTest::windowShortcutsWaitWhileFieldHasFocus() {
    int fired = 0;
    for (const QKeySequence::StandardKey key : {QKeySequence::SelectAll, QKeySequence::Undo}) {
        auto* shortcut = new QShortcut(key, window_.get());
        connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    }
    // A widget that claims neither key. It shows at the end that the two shortcuts do work and
    // were only held back by the field.
    auto* button = new QPushButton(QStringLiteral("ok"), window_.get());
    button->show();
    // Setting the text is no undo step, so the single Ctrl+Z below takes back the typed characters
    // and ends at "0x1".
    field_->setText(QStringLiteral("0x1"));
    QTest::keyClicks(field_, QStringLiteral(", 0x2"));
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("0x1"));
    QTest::keyClick(field_, Qt::Key_A, kCtrl);
    QCOMPARE(field_->selectedText(), QStringLiteral("0x1"));
    QCOMPARE(fired, 0);
    // Elsewhere in the window the shortcuts are the window's.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_A, kCtrl);
    QTest::keyClick(button, Qt::Key_Z, kCtrl);
    QCOMPARE(fired, 2);
}

// With insertion as one line left off, a paste keeps CR, LF and tab as they are. The eleven pasted
// characters go in at 1, so the cursor ends at 12, before the closing brace.
void LineFieldTest::lineBreaksAndTabsStayCharacters() {
    QGuiApplication::clipboard()->setText(QStringLiteral("0x1,\r\n\t0x2\n"));
    field_->setText(QStringLiteral("{}"));
    field_->setCursorPosition(1);
    field_->paste();
    QCOMPARE(field_->text(), QStringLiteral("{0x1,\r\n\t0x2\n}"));
    QCOMPARE(field_->cursorPosition(), 12);
    // Each is shown as a space.
    field_->repaint();
    const QImage shown = field_->grab().toImage();
    // The same line with the CR, LF and tab written as three blanks and the last LF as one. The
    // cursor is put at 12 as well, because it is part of the picture.
    field_->setText(QStringLiteral("{0x1,   0x2 }"));
    field_->setCursorPosition(12);
    field_->repaint();
    QCOMPARE(field_->grab().toImage(), shown);
}

// Combines each way of inserting with each case, four times fourteen rows. The column text is the
// whole field afterwards, with the two braces around what came in.
void LineFieldTest::insertedTextAsOneLine_data() {
    QTest::addColumn<Insertion>("way");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("text");

    // Made from a QChar because a zero in a plain string literal would end the string there.
    const QString zero(QChar(0));
    // 7000 characters with tabs but without a line break, for the case where nothing has to be
    // replaced and the text can go in unchanged.
    const QString kLongLine = QStringLiteral("0x1F, \t").repeated(1000);
    // The pairs are read from the left: in "1\r\r\n2" the first CR stands alone and the second
    // belongs to the LF, which makes two blanks. In "1\r", zero, "\n2" the zero vanishes but still
    // keeps CR and LF from being one break, so there are two blanks again.
    const struct {
        const char* name;
        bool oneLine;
        QString inserted, text;
    } kCases[] = {
        {"a line break", true, "1\n2", "{1 2}"},
        {"CR LF, one line break", true, "1\r\n2", "{1 2}"},
        {"a lone CR", true, "1\r2", "{1 2}"},
        {"LF CR, two line breaks", true, "1\n\r2", "{1  2}"},
        {"CR CR LF, two line breaks", true, "1\r\r\n2", "{1  2}"},
        {"a zero between CR and LF, two line breaks", true, "1\r" + zero + "\n2", "{1  2}"},
        {"a line break first and last", true, "\n1\r\n", "{ 1 }"},
        {"a long line without line breaks, as it is", true, kLongLine, "{" + kLongLine + "}"},
        {"lines each ended", true, "1\r\n2\n3\r", "{1 2 3 }"},
        {"zero characters", true, zero + "1" + zero + zero + "2", "{12}"},
        {"only a zero character", true, zero, "{}"},
        {"tabs and Unicode's line separators stay", true, "1\t2\u20283\u2029",
         "{1\t2\u20283\u2029}"},
        {"line breaks where it is off", false, "1\r\n2\n\r3", "{1\r\n2\n\r3}"},
        {"a zero character where it is off", false, "1" + zero + "2", "{1" + zero + "2}"},
    };
    for (const auto& [way, wayName] :
         {std::pair{Insertion::paste, "paste"}, std::pair{Insertion::middleClick, "middle click"},
          std::pair{Insertion::drop, "drop"},
          std::pair{Insertion::inputMethodCommit, "input method"}}) {
        for (const auto& item : kCases)
            QTest::addRow("%s: %s", wayName, item.name)
                << way << item.oneLine << item.inserted << item.text;
    }
}

// Text from elsewhere, inserted between "{" and "}", as one undo step whatever it becomes.
void LineFieldTest::insertedTextAsOneLine() {
    QFETCH(Insertion, way);
    QFETCH(bool, oneLine);
    QFETCH(QString, inserted);
    QFETCH(QString, text);

    if (way == Insertion::middleClick && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("no primary selection on this platform; line_field_x11_test has one");
    // Off unless turned on.
    QVERIFY(!field_->insertsAsOneLine());
    // Set before the text goes in; it governs what is inserted from elsewhere, and the braces set
    // next hold nothing it would change.
    field_->setInsertsAsOneLine(oneLine);
    field_->setText(QStringLiteral("{}"));
    field_->setCursorPosition(1);
    Insert(*field_, way, inserted);
    QCOMPARE(field_->text(), text);
    // The cursor must stand behind what was inserted, which is directly before the closing brace,
    // however many characters were dropped or merged.
    QCOMPARE(field_->cursorPosition(), text.size() - 1);
    // One Ctrl+Z must lead back to the braces. Where only a zero character came in, nothing was
    // inserted, and the text is then "{}" before and after.
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("{}"));
}

// The column undone lists the text after each Ctrl+Z, newest step first, down to the text the
// field was given. Its length is thus the number of steps.
void LineFieldTest::undoStepsAsAUserMeansThem_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("undone");

    QTest::newRow("typed characters are one step")
        << Steps{Type("0x2, 0x3")} << QStringList{"0x1, "};
    QTest::newRow("a cursor move starts a new step")
        << Steps{Type("0x2"), Press(Qt::Key_Home), Type("0x0, ")}
        << QStringList{"0x1, 0x2", "0x1, "};
    // The line grows from "0x1, " by "0x", then by the paste, then by "2". Going back drops the
    // "2" first, then the six pasted characters, then the "0x". The typing after the paste must
    // not join the typing before it.
    QTest::newRow("a paste is one step of its own")
        << Steps{Type("0x"), Press(Qt::Key_V, kCtrl), Type("2")}
        << QStringList{"0x1, 0x0xAB, ", "0x1, 0x", "0x1, "};
    QTest::newRow("Backspaces are one step, apart from typing")
        << Steps{Type("0x23"), Press(Qt::Key_Backspace), Press(Qt::Key_Backspace)}
        << QStringList{"0x1, 0x23", "0x1, "};
    QTest::newRow("a cut is one step")
        << Steps{Press(Qt::Key_Home, kShift), Press(Qt::Key_X, kCtrl)} << QStringList{"0x1, "};
}

// Each Ctrl+Z goes one step back; Ctrl+Shift+Z then goes all the way forward again.
void LineFieldTest::undoStepsAsAUserMeansThem() {
    QFETCH(Steps, steps);
    QFETCH(QStringList, undone);

    QGuiApplication::clipboard()->setText(kClipboardText);
    field_->setText(QStringLiteral("0x1, "));
    for (const Step& step : steps) {
        if (step.typed.isEmpty())
            QTest::keyClick(field_, step.key, step.modifiers);
        else
            QTest::keyClicks(field_, step.typed);
    }
    const QString done = field_->text();
    QStringList texts;
    // Goes on until the field says there is nothing left, so the list shows surplus steps as well
    // as missing ones, and also that isUndoAvailable() agrees with what Ctrl+Z does.
    while (field_->isUndoAvailable()) {
        QTest::keyClick(field_, Qt::Key_Z, kCtrl);
        texts += field_->text();
    }
    QCOMPARE(texts, undone);
    // Redoes whatever there is and compares only the end, since the texts on the way are the ones
    // just seen in reverse.
    while (field_->isRedoAvailable())
        QTest::keyClick(field_, Qt::Key_Z, kCtrlShift);
    QCOMPARE(field_->text(), done);
}

// Copies five characters out of a line of 1048576 and looks at the clipboard's mime data directly,
// not only through QClipboard::text(): which formats are offered, and which bytes each of them
// gives.
void LineFieldTest::clipboardGetsTextOnlyWhenAsked() {
    const QString line = QString(1 << 20, u'7');
    field_->setText(line);
    field_->setSelection(1, 5);
    QTest::keyClick(field_, Qt::Key_C, kCtrl);
    // The text as it was copied, also once the field has changed.
    QTest::keyClicks(field_, QStringLiteral("x"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(copied->formats(), (QStringList{"text/plain", "text/plain;charset=utf-8"}));
    QCOMPARE(copied->text(), QStringLiteral("77777"));
    QCOMPARE(copied->data(QStringLiteral("text/plain")), QByteArray("77777"));
    QCOMPARE(copied->data(QStringLiteral("text/plain;charset=utf-8")), QByteArray("77777"));
    QVERIFY(!copied->hasFormat(QStringLiteral("text/html")));
    field_->selectAll();
    field_->copy();
    // The typed "x" took the place of five selected characters, so the line is four shorter than
    // it was.
    QCOMPARE(QGuiApplication::clipboard()->text().size(), line.size() - 4);
    // Characters beyond ASCII come as UTF-8 to a client that asks for it by name.
    field_->setText(QStringLiteral("Ёж 0x1"));
    field_->selectAll();
    field_->copy();
    // In UTF-8 the two Cyrillic letters take two bytes each, and the ASCII characters after them
    // stay single bytes.
    QCOMPARE(
        QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=utf-8")),
        QByteArray("\xD0\x81\xD0\xB6 0x1"));
}

// Each situation is tried for the primary selection and for the clipboard. The column selecting
// makes the selection, steps edit the line afterwards, copied is what must still be held and
// edited is the line as a check that the edits took place.
void LineFieldTest::clipboardKeepsWhatWasCopied_data() {
    QTest::addColumn<QClipboard::Mode>("mode");
    QTest::addColumn<Steps>("selecting");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("edited");

    const Steps all{Press(Qt::Key_Home), Press(Qt::Key_End, kShift)};
    // Six times Right and four times Shift+Right select 6 to 10, the "0x54" in the middle, so that
    // edits can be made on either side of it.
    const Steps inside = Steps{Press(Qt::Key_Home)} + Steps(6, Press(Qt::Key_Right)) +
                         Steps(4, Press(Qt::Key_Right, kShift));
    const Steps backspaces(3, Press(Qt::Key_Backspace));
    for (const QClipboard::Mode mode : {QClipboard::Selection, QClipboard::Clipboard}) {
        const auto row = [mode](const char* what, const Steps& selecting, const Steps& steps,
                                const QString& copied, const QString& edited) {
            QTest::addRow("%s: %s", mode == QClipboard::Selection ? "selection" : "clipboard", what)
                << mode << selecting << steps << copied << edited;
        };
        row("all, then a character typed at the start", all, {Press(Qt::Key_Home), Type("Z")},
            kLine, "Z0x01, 0x54 0x3");
        row("all, then typed over", all, {Type("Z")}, kLine, "Z");
        row("all, then Backspaces at the end", all, Steps{Press(Qt::Key_End)} + backspaces, kLine,
            "0x01, 0x54 ");
        row("all, then deleted and undone", all, {Press(Qt::Key_Delete), Press(Qt::Key_Z, kCtrl)},
            kLine, kLine);
        // From the end three times Left leads to 11. The Backspaces then take the blank at 10 and
        // the "4" and "5" before it, the last two out of what was copied, and leave "0x01, 0x0x3".
        row("inside, then Backspaces through its end", inside,
            Steps{Press(Qt::Key_End)} + Steps(3, Press(Qt::Key_Left)) + backspaces, "0x54",
            "0x01, 0x0x3");
        // Types two characters directly before the copied part and takes one back, so the copied
        // characters move within the line while the copy must stay as it was.
        row("inside, then typing at its start", inside,
            Steps{Press(Qt::Key_Home)} + Steps(6, Press(Qt::Key_Right)) +
                Steps{Type("ZZ"), Press(Qt::Key_Backspace)},
            "0x54", "0x01, Z0x54 0x3");
    }
}

// The clipboard and the primary selection hold what was selected when it went there, whatever
// the field does after, and after the field is gone.
void LineFieldTest::clipboardKeepsWhatWasCopied() {
    QFETCH(QClipboard::Mode, mode);
    QFETCH(Steps, selecting);
    QFETCH(Steps, steps);
    QFETCH(QString, copied);
    QFETCH(QString, edited);

    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        QSKIP("no primary selection on this platform");
    // Each key that leaves a selection puts it into the primary selection.
    const Outcome selected = Run(*field_, kLine, 14, 0, selecting);
    QCOMPARE(selected.selected, copied);
    // The primary selection was filled by selecting alone; the clipboard needs the explicit copy.
    if (mode == QClipboard::Clipboard)
        field_->copy();
    for (const Step& step : steps) {
        if (step.typed.isEmpty())
            QTest::keyClick(field_, step.key, step.modifiers);
        else
            QTest::keyClicks(field_, step.typed);
    }
    QCOMPARE(field_->text(), edited);
    QCOMPARE(clipboard->text(mode), copied);
    // Deletes the field while its text is still on offer. What was copied must therefore not
    // depend on the field being alive. field_ may not be used after this.
    window_.reset();
    QCOMPARE(clipboard->text(mode), copied);
}

void LineFieldTest::typingAtTheStartCopiesNothing_data() {
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("line");
    // 6000 characters, long enough that moving the whole line for one typed character would be a
    // real copy.
    const QString values = QStringLiteral("0x12, ").repeated(1000);
    // A paste that holds no line break is shared with the clipboard instead, which the first
    // edit ends with a copy.
    QTest::newRow("pasted as one line") << true << true << values + "\r\n" << values + " ";
    QTest::newRow("put in as it comes") << false << false << values << values;
    QTest::newRow("put in as one line") << false << true << values << values;
}

// A character typed at the start of a line that came in whole goes into room before it, without
// the line being copied: neither the clipboard, which holds the line, nor the undo step of its
// coming in shares it.
void LineFieldTest::typingAtTheStartCopiesNothing() {
    // Compares addresses, not only contents: the characters of the line must lie at the same place
    // in memory after the insertion, with the new one directly in front of them.
    QFETCH(bool, pasted);
    QFETCH(bool, oneLine);
    QFETCH(QString, incoming);
    QFETCH(QString, line);
    field_->setInsertsAsOneLine(oneLine);
    if (pasted) {
        // The incoming text ends with CR LF, which becomes one blank, so what the field holds is a
        // text of its own and not the clipboard's.
        QGuiApplication::clipboard()->setText(incoming);
        QTest::keyClick(field_, Qt::Key_V, kCtrl);
    } else {
        // A text that only the field is given, as a screen reader's or another program's.
        field_->replaceText(0, 0, QString(incoming.constData(), incoming.size()));
    }
    // Puts the whole line on the clipboard before the edit. If that shared the field's memory, the
    // first change would have to copy the line away from it.
    QTest::keyClick(field_, Qt::Key_A, kCtrl);
    QTest::keyClick(field_, Qt::Key_C, kCtrl);
    QTest::keyClick(field_, Qt::Key_Home);
    // Only the address is kept, to be compared later. It is never read through, so it does no harm
    // if the field moves its text.
    const QChar* start = field_->text().constData();
    QTest::keyClick(field_, Qt::Key_X);
    // One character before the old start: the "x" went into free room and nothing behind it moved.
    // A line copied elsewhere would have another address altogether.
    QCOMPARE(field_->text().constData(), start - 1);
    QCOMPARE(field_->text(), "x" + line);
    QCOMPARE(QGuiApplication::clipboard()->text(), line);
    // The first undo takes back the "x", the second the arrival of the line. The single redo after
    // them brings the line back without the "x".
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QString());
    QTest::keyClick(field_, Qt::Key_Z, kCtrl | kShift);
    QCOMPARE(field_->text(), line);
}

// The column held is what QClipboard gives for the bytes, and text what the field shows after the
// paste. They differ by more than the braces only in the last row, where the line breaks become
// blanks.
void LineFieldTest::pasteFromAnotherProgram_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("text");
    // U+FFFD, which takes the place of bytes that are not valid UTF-8.
    const QChar bad = QChar::ReplacementCharacter;
    // Derives the expected text from held by putting the braces around it, which is right only for
    // rows where nothing is rebuilt.
    const auto row = [](const char* name, QClipboard::Mode mode, const QString& target,
                        const QByteArray& bytes, bool oneLine, const QString& held) {
        QTest::newRow(name) << int(mode) << target << bytes << oneLine << held << "{" + held + "}";
    };
    const QString utf8Type = QStringLiteral("text/plain;charset=utf-8");
    row("characters outside the first plane", QClipboard::Clipboard, {},
        "0x41, \xF0\x9F\x98\x80 \xF0\x9D\x90\x80\xD0\xB6", false, QStringLiteral("0x41, 😀 𝐀ж"));
    // The expected text has one replacement character for each bad byte: one for FF, two for the
    // cut-off E2 82, three for ED A0 80, which would encode half a surrogate pair, and one for C3,
    // whose follower "(" is kept as a character.
    row("invalid UTF-8", QClipboard::Clipboard, {}, "a\xFF b\xE2\x82 c\xED\xA0\x80 \xC3(", false,
        QString("a") + bad + " b" + bad + bad + " c" + QString(3, bad) + " " + bad + "(");
    // The literal is split after BF because a hexadecimal escape takes in all the hex digits that
    // follow, and the "0" of "0x01" would become part of it.
    row("a byte order mark at the start goes", QClipboard::Clipboard, {},
        "\xEF\xBB\xBF"
        "0x01",
        false, "0x01");
    // The size 5 is given explicitly, as the constructor would otherwise stop at the zero byte and
    // the row would test nothing.
    row("a last zero byte of UTF8_STRING goes", QClipboard::Clipboard, {}, QByteArray("0x12\0", 5),
        false, "0x12");
    // The same five bytes under another target keep their zero, so the field has to know under
    // which name the text came.
    row("the same under text/plain;charset=utf-8 stays", QClipboard::Clipboard, utf8Type,
        QByteArray("0x12\0", 5), false, QString("0x12") + QChar(0));
    row("text/plain;charset=utf-8", QClipboard::Clipboard, utf8Type, "\xF0\x9F\x98\x80\xFF", false,
        QStringLiteral("😀") + bad);
    row("the primary selection by a middle click", QClipboard::Selection, {}, "0x7F, \xD0\xB6\xFE",
        false, QStringLiteral("0x7F, ж") + bad);
    // Rebuilt as one line as a paste from this program is.
    QTest::newRow("line breaks as one line")
        << int(QClipboard::Clipboard) << QString()
        << QByteArray("0x01,\r\n0x02\n\0"
                      "3",
                      14)
        << true << QStringLiteral("0x01,\r\n0x02\n") + QChar(0) + "3"
        << "{0x01, 0x02 3}";
}

// What another program holds comes in as QClipboard gives it, between "{" and "}", as one undo
// step.
void LineFieldTest::pasteFromAnotherProgram() {
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("no other program's X selection on this platform; line_field_x11_test has one");
    QFETCH(int, mode);
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, oneLine);
    QFETCH(QString, held);
    QFETCH(QString, text);
    // Lives until the end of the function, and so does the process that answers the requests for
    // the selection.
    const ForeignHolder holder(QClipboard::Mode(mode), bytes, target);
    // xclip takes the selection at some moment after it was started, so this polls. It also pins
    // down what QClipboard itself makes of the bytes, on which the comparison with the field
    // rests.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(QClipboard::Mode(mode)), held,
                              10000);
    field_->setInsertsAsOneLine(oneLine);
    field_->setText(QStringLiteral("{}"));
    field_->setCursorPosition(1);
    if (mode == QClipboard::Clipboard)
        QTest::keyClick(field_, Qt::Key_V, kCtrl);
    else
        QTest::mouseClick(field_, Qt::MiddleButton, {}, PointAt(*field_, 1));
    QCOMPARE(field_->text(), text);
    QCOMPARE(field_->cursorPosition(), text.size() - 1);
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("{}"));
    QTest::keyClick(field_, Qt::Key_Z, kCtrl | kShift);
    QCOMPARE(field_->text(), text);
}

// A line of megabytes from another program, which comes in increments whose edges cut through
// characters, becomes the field's text with room before it: a character typed at its start
// moves nothing.
void LineFieldTest::longPasteFromAnotherProgramHasRoom() {
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("no other program's X selection on this platform; line_field_x11_test has one");
    // The unit has characters of one, two, three and four bytes in UTF-8, 16 bytes for 11 code
    // units. Repeated 300000 times that is 4.8 megabytes and 3.3 million code units.
    const QString line = QStringLiteral("0x12, ж😀€ ").repeated(300000);
    const ForeignHolder holder(QClipboard::Clipboard, line.toUtf8(), {});
    // Waits by size alone; the contents are compared once, after the paste.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().size(), line.size(), 10000);
    QTest::keyClick(field_, Qt::Key_V, kCtrl);
    QCOMPARE(field_->text(), line);
    QTest::keyClick(field_, Qt::Key_Home);
    // The first character's address before the edit, for the comparison two lines on.
    const QChar* start = field_->text().constData();
    QTest::keyClick(field_, Qt::Key_X);
    QCOMPARE(field_->text().constData(), start - 1);
    QCOMPARE(field_->text(), "x" + line);
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QString());
    QTest::keyClick(field_, Qt::Key_Z, kCtrl | kShift);
    QCOMPARE(field_->text(), line);
}

// A holder that never answers leaves the field as it was once it has been waited for, as
// QClipboard waits: once, not once for the field and again for QClipboard.
void LineFieldTest::pasteFromAHolderThatNeverAnswersBringsNothing() {
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("no other program's X selection on this platform; line_field_x11_test has one");
    const SilentHolder holder;
    // Waits until Qt has noticed that another client took the clipboard. Before that a paste would
    // be served from Qt's own data and would not wait for anyone.
    QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
    field_->setText(QStringLiteral("{}"));
    field_->setCursorPosition(1);
    QElapsedTimer waited;
    waited.start();
    QTest::keyClick(field_, Qt::Key_V, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("{}"));
    // The limit tells one wait from two in a row. The measured time is printed when it fails,
    // which shows which of the two happened.
    QVERIFY2(waited.elapsed() < 9000, qPrintable(QString::number(waited.elapsed())));
}

// An incremental transfer's announced size is its holder's word: one that claims 4 GB and sends
// a few bytes brings those bytes, in a text that has not taken room for the claim.
void LineFieldTest::pasteOfAnIncrementalTransferThatClaimsGigabytes() {
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("no other program's X selection on this platform; line_field_x11_test has one");
    // The claim is 4294967280 bytes, just below what 32 bits can hold, against a dozen bytes that
    // are really sent.
    const AnnouncingHolder holder("0x12, \xD0\xB6 0x34", 0xFFFFFFF0U);
    QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
    field_->clear();
    QTest::keyClick(field_, Qt::Key_V, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("0x12, ж 0x34"));
    // Capacity counts characters, and the bound is 1073741824 of them. A buffer sized by the claim
    // would be far above it, one sized by the bytes that came far below.
    QVERIFY2(field_->text().capacity() < qsizetype{1} << 30,
             qPrintable(QString::number(field_->text().capacity())));
}

// Rows of raw bytes and the text they must become. Here the program's own clipboard offers the
// bytes, so these rows need no other program and run on any platform.
void LineFieldTest::pasteOfUtf8Bytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QChar bad = QChar::ReplacementCharacter;
    QTest::newRow("characters outside the first plane")
        << QByteArray("0x41, \xF0\x9F\x98\x80 \xF0\x9D\x90\x80") << QStringLiteral("0x41, 😀 𝐀");
    QTest::newRow("invalid UTF-8") << QByteArray("a\xFF b\xE2\x82 \xC3(")
                                   << QString("a") + bad + " b" + bad + bad + " " + bad + "(";
    QTest::newRow("a byte order mark at the start goes") << QByteArray("\xEF\xBB\xBF"
                                                                       "0x01")
                                                         << QStringLiteral("0x01");
    // The counterpart of the UTF8_STRING row above that loses its last zero: under
    // text/plain;charset=utf-8 the zero is a character like others.
    QTest::newRow("a last zero byte stays")
        << QByteArray("0x12\0", 5) << QString("0x12") + QChar(0);
}

// UTF-8 that a clipboard offers as bytes, as Wayland's offers another program's, comes in as
// QClipboard::text() gives it, with room before it, as one undo step.
void LineFieldTest::pasteOfUtf8Bytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Only the encoded format is set, no plain text. The clipboard takes over the object, so it is
    // not deleted here.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    // Makes sure that QClipboard reads the bytes as the row says, so that a failure further down
    // is the field's.
    QCOMPARE(clipboard->text(), text);
    QTest::keyClick(field_, Qt::Key_V, kCtrl);
    QCOMPARE(field_->text(), text);
    QTest::keyClick(field_, Qt::Key_Home);
    const QChar* start = field_->text().constData();
    QTest::keyClick(field_, Qt::Key_X);
    // The paste must leave room in front of the text, so that typing at the start fills it and
    // leaves the other characters where they are.
    QCOMPARE(field_->text().constData(), start - 1);
    QCOMPARE(field_->text(), "x" + text);
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QString());
    QTest::keyClick(field_, Qt::Key_Z, kCtrl | kShift);
    QCOMPARE(field_->text(), text);
}

// Rows name cursor positions, which the test turns into pixels. Several steps share a position on
// purpose: a release belongs where the last move ended, and a further click counts as a triple
// click only near the double click.
void LineFieldTest::mouseActsAsInLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<MouseSteps>("steps");

    using M = MouseStep;
    // Three blanks instead of one: "0x54" is at 6 to 9, the blanks at 10 to 12 and "0x3" at 13 to
    // 15, with the end at 16. A double click at 11 so falls between blanks.
    const QString spaced = QStringLiteral("0x01, 0x54   0x3");
    QTest::newRow("click") << kLine << MouseSteps{{M::click, 8}};
    QTest::newRow("click past the end") << kLine << MouseSteps{{M::click, 100}};
    QTest::newRow("press and drag")
        << kLine << MouseSteps{{M::press, 2}, {M::move, 7}, {M::move, 10}, {M::release, 10}};
    QTest::newRow("drag backwards")
        << kLine << MouseSteps{{M::press, 10}, {M::move, 4}, {M::release, 4}};
    QTest::newRow("drag back over the press")
        << kLine << MouseSteps{{M::press, 6}, {M::move, 10}, {M::move, 3}, {M::release, 3}};
    // The pointer leaves the field by its lower edge: from the middle at y 10 it goes to 35, while
    // the field is 21 pixels high.
    QTest::newRow("drag below the field") << kLine
                                          << MouseSteps{{M::press, 6},
                                                        {M::move, 8, Qt::LeftButton, {}, 25},
                                                        {M::release, 8, Qt::LeftButton, {}, 25}};
    QTest::newRow("drag above the field") << kLine
                                          << MouseSteps{{M::press, 6},
                                                        {M::move, 8, Qt::LeftButton, {}, -25},
                                                        {M::release, 8, Qt::LeftButton, {}, -25}};
    QTest::newRow("Shift+click extends")
        << kLine << MouseSteps{{M::click, 4}, {M::click, 10, Qt::LeftButton, kShift}};
    QTest::newRow("Shift+click moves the far end of a drag")
        << kLine
        << MouseSteps{{M::press, 6},
                      {M::move, 10},
                      {M::release, 10},
                      {M::click, 2, Qt::LeftButton, kShift}};
    QTest::newRow("Shift+drag") << kLine
                                << MouseSteps{{M::click, 4},
                                              {M::press, 8, Qt::LeftButton, kShift},
                                              {M::move, 12, Qt::LeftButton, kShift},
                                              {M::release, 12, Qt::LeftButton, kShift}};
    QTest::newRow("click into a selection")
        << kLine << MouseSteps{{M::press, 2}, {M::move, 10}, {M::release, 10}, {M::click, 6}};
    QTest::newRow("double-click on a word") << spaced << MouseSteps{{M::doubleClick, 8}};
    QTest::newRow("double-click on a comma") << spaced << MouseSteps{{M::doubleClick, 4}};
    QTest::newRow("double-click on blanks") << spaced << MouseSteps{{M::doubleClick, 11}};
    QTest::newRow("double-click at the end") << spaced << MouseSteps{{M::doubleClick, 16}};
    QTest::newRow("double-click and drag")
        << spaced << MouseSteps{{M::doubleClick, 8}, {M::move, 14}, {M::release, 14}};
    // A press that follows a double click in time and at the same place selects everything. Both
    // forms are tried, as a plain click and as a press that goes on into a drag.
    QTest::newRow("triple click") << spaced << MouseSteps{{M::doubleClick, 8}, {M::click, 8}};
    QTest::newRow("triple click and drag")
        << spaced << MouseSteps{{M::doubleClick, 8}, {M::press, 8}, {M::move, 3}, {M::release, 3}};
    QTest::newRow("double-click on a word longer than the field")
        << "0x" + QString(300, u'1') + ", 0x2" << MouseSteps{{M::doubleClick, 20}};
    QTest::newRow("middle click pastes the selection where it is")
        << kLine << MouseSteps{{M::click, 6, Qt::MiddleButton}};
    QTest::newRow("middle click over a selection")
        << kLine
        << MouseSteps{
               {M::press, 0}, {M::move, 4}, {M::release, 4}, {M::click, 11, Qt::MiddleButton}};
    QTest::newRow("right click keeps the selection")
        << kLine
        << MouseSteps{
               {M::press, 0}, {M::move, 4}, {M::release, 4}, {M::click, 11, Qt::RightButton}};
}

// The mouse gives the same text, cursor, selection and primary selection as in QLineEdit.
void LineFieldTest::mouseActsAsInLineEdit() {
    QFETCH(QString, text);
    QFETCH(MouseSteps, steps);

    auto reference = ReferenceFor(*field_);
    // The text has to be in the field before the points are looked up, since PointAt() asks the
    // field's own layout.
    field_->setText(text);
    QList<QPoint> points;
    // The points are measured once, in the field, and used for both widgets. If the QLineEdit were
    // laid out differently, the same pixel would give another position there and the comparison
    // would fail.
    for (const MouseStep& step : steps)
        points += PointAt(*field_, step.at) + QPoint(0, step.dy);
    reference->setFocus();
    const Outcome expected = RunMouse(*reference, text, points, steps);
    field_->setFocus();
    QCOMPARE(RunMouse(*field_, text, points, steps), expected);
}

// States the expected texts outright, unlike the comparison with QLineEdit. The drag from 6 to 10
// selects "0x54" and leaves the anchor at 6, so the Shift+click at 2 turns it into 2 to 6, which
// is "01, ".
void LineFieldTest::pressAndDragSelect() {
    field_->setText(kLine);
    QTest::mousePress(field_, Qt::LeftButton, {}, PointAt(*field_, 6));
    QCOMPARE(field_->cursorPosition(), 6);
    QTest::mouseMove(field_, PointAt(*field_, 10));
    QTest::mouseRelease(field_, Qt::LeftButton, {}, PointAt(*field_, 10));
    QCOMPARE(field_->selectedText(), QStringLiteral("0x54"));
    // Shift+click moves the far end of the selection.
    QTest::mouseClick(field_, Qt::LeftButton, kShift, PointAt(*field_, 2));
    QCOMPARE(field_->selectedText(), QStringLiteral("01, "));
    QTest::mouseClick(field_, Qt::LeftButton, {}, PointAt(*field_, 14));
    QVERIFY(!field_->hasSelectedText());
    QCOMPARE(field_->cursorPosition(), 14);
}

void LineFieldTest::dragBeyondTheEdgeScrolls() {
    field_->setText(QString(2000, u'0'));
    field_->setCursorPosition(0);
    field_->repaint();
    // The position under a pixel near the right edge with the view at the start, in other words
    // how many characters fit. The bounds below make sure that the number is plausible before it
    // is used as a measure.
    const int visible = field_->cursorPositionAt({field_->width() - 4, field_->height() / 2});
    QVERIFY(visible > 10 && visible < 200);
    QTest::mousePress(field_, Qt::LeftButton, {}, PointAt(*field_, 0));
    // A single move to 30 pixels right of the field with the left button held. No further move is
    // sent, so whatever the cursor does afterwards comes from the field's own timer.
    QMouseEvent beyond(QEvent::MouseMove, QPointF(field_->width() + 30, field_->height() / 2),
                       field_->mapToGlobal(QPointF(field_->width() + 30, field_->height() / 2)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field_, &beyond);
    const int atMove = field_->cursorPosition();
    // More than five characters beyond where the move left it shows that the selection keeps
    // growing while the pointer rests outside.
    QTRY_VERIFY(field_->cursorPosition() > atMove + 5);
    QTest::mouseRelease(field_, Qt::LeftButton, {}, PointAt(*field_, 1));
    const int selected = field_->selectedText().size();
    // More is selected than fits into the field, so the view must have scrolled along.
    QVERIFY(selected > visible);
    // Time enough for more scrolling, if the release had not ended it.
    QTest::qWait(200);
    QCOMPARE(field_->selectedText().size(), selected);
}

// The click that follows the double click at once is the third of the series and selects the whole
// line. After a pause longer than the double-click time, the same click counts as a first one and
// only places the cursor.
void LineFieldTest::doubleClickSelectsWordTripleClickAll() {
    field_->setText(QStringLiteral("0x01, 0x54   0x3"));
    QTest::mouseDClick(field_, Qt::LeftButton, {}, PointAt(*field_, 8));
    QCOMPARE(field_->selectedText(), QStringLiteral("0x54"));
    QTest::mouseClick(field_, Qt::LeftButton, {}, PointAt(*field_, 8));
    QCOMPARE(field_->selectedText(), field_->text());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(field_, Qt::LeftButton, {}, PointAt(*field_, 8));
    QVERIFY(!field_->hasSelectedText());
}

// A row is a selection, the position of the drop, and one format with its data. The selection is
// there because a drop, unlike a paste, goes where the pointer is and not where the cursor is.
void LineFieldTest::dropAsInLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");

    const QByteArray value("0x7F, ");
    const QString plain = QStringLiteral("text/plain");
    const QString urls = QStringLiteral("text/uri-list");
    QTest::newRow("text between two values") << kLine << 0 << 0 << 6 << plain << value;
    QTest::newRow("text at the end") << kLine << 0 << 0 << 14 << plain << value;
    QTest::newRow("text into an empty field") << "" << 0 << 0 << 0 << plain << value;
    QTest::newRow("text inside a selection, which it keeps")
        << kLine << 2 << 8 << 6 << plain << value;
    QTest::newRow("text after a selection") << kLine << 0 << 4 << 11 << plain << value;
    QTest::newRow("text with a line break")
        << kLine << 0 << 0 << 6 << plain << QByteArray("0x1,\n0x2");
    QTest::newRow("empty text") << kLine << 2 << 3 << 6 << plain << QByteArray();
    QTest::newRow("a file's address with its text")
        << kLine << 0 << 0 << 6 << "" << QByteArray("file:///tmp/bits.txt");
    QTest::newRow("addresses alone are refused")
        << kLine << 0 << 0 << 6 << urls << QByteArray("file:///tmp/bits.txt\r\n");
    QTest::newRow("an image is refused")
        << kLine << 0 << 0 << 6 << "image/png" << QByteArray("\x89PNG");
}

// Text dragged from elsewhere lands where it is dropped, as one undo step, as in QLineEdit; what
// QLineEdit refuses, the field refuses. An empty format stands for an address and its text.
void LineFieldTest::dropAsInLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, at);
    QFETCH(QString, format);
    QFETCH(QByteArray, data);

    auto reference = ReferenceFor(*field_);
    // Takes the focus away from both fields, as it usually is elsewhere while something is dragged
    // in from another place.
    window_->setFocus();
    field_->setText(text);
    // Looked up once in the field that already has the text. For the empty text every position is
    // 0, and the first pixel will do.
    const QPoint point = PointAt(*field_, at);
    QMimeData mime;
    // Sets addresses and text together, as a file manager may offer a file, so that a field which
    // refuses addresses can still take the text.
    if (format.isEmpty()) {
        mime.setUrls({QUrl(QString::fromLatin1(data))});
        mime.setText(QString::fromLatin1(data));
    } else {
        mime.setData(format, data);
    }
    const DropOutcome expected = Drop(*reference, text, start, length, point, mime);
    QCOMPARE(Drop(*field_, text, start, length, point, mime), expected);
}

// While text is dragged over the field, the cursor shows where it would land; it goes again
// when the drag leaves.
void LineFieldTest::dropCursorLooksLikeLineEdit() {
    auto reference = ReferenceFor(*field_);
    field_->setText(kLine);
    const QPoint point = PointAt(*field_, 6);
    QMimeData mime;
    mime.setText(QStringLiteral("0x7F, "));
    QList<QImage> over, left;
    // Two pictures of each widget, one while the drag is over it and one after it has left. The
    // QLineEdit comes first, so index 0 is the expectation.
    for (QWidget* widget :
         {static_cast<QWidget*>(reference.get()), static_cast<QWidget*>(field_)}) {
        // Both classes have a property named text, which lets one loop over plain QWidget pointers
        // set it without a cast.
        widget->setProperty("text", kLine);
        // A QLineEdit that never had the focus draws no cursor at all.
        widget->setFocus();
        // The focus goes away again, so that no blinking cursor gets into the picture and the drop
        // cursor is the only one.
        window_->setFocus();
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &enter);
        widget->repaint();
        over += Rendered(*widget, 1.0);
        QDragLeaveEvent leave;
        QApplication::sendEvent(widget, &leave);
        widget->repaint();
        left += Rendered(*widget, 1.0);
    }
    QCOMPARE(over[1], over[0]);
    QCOMPARE(left[1], left[0]);
    // Without this the test would also pass if neither widget drew a drop cursor.
    QVERIFY(over[1] != left[1]);
    QVERIFY(field_->acceptDrops());
}

void LineFieldTest::contextMenuOffersTheStandardActions() {
    // An empty clipboard is what turns Paste off in the first menu; the second menu, made with a
    // text on it, has it on.
    QGuiApplication::clipboard()->clear();
    field_->setText(kLine);
    // The caller owns the menu. Its entries show the field's state at the time it was made, so a
    // new menu is made after each change.
    std::unique_ptr<QMenu> menu(field_->createStandardContextMenu());
    QCOMPARE(ActionTexts(*menu),
             (QStringList{"&Undo (off)", "&Redo (off)", "Cu&t (off)", "&Copy (off)", "&Paste (off)",
                          "Delete (off)", "Select All"}));
    QCOMPARE(menu->actions().first()->text(),
             "&Undo\t" + QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));

    // One typed character gives Undo something to take back. The selection set afterwards turns on
    // Cut, Copy and Delete.
    QTest::keyClicks(field_, QStringLiteral(","));
    field_->setSelection(0, 4);
    QGuiApplication::clipboard()->setText(kClipboardText);
    menu.reset(field_->createStandardContextMenu());
    QCOMPARE(ActionTexts(*menu), (QStringList{"&Undo", "&Redo (off)", "Cu&t", "&Copy", "&Paste",
                                              "Delete", "Select All"}));
    // With the whole line selected there is nothing more to select, so the last entry goes off.
    field_->selectAll();
    menu.reset(field_->createStandardContextMenu());
    QCOMPARE(ActionTexts(*menu).last(), QStringLiteral("Select All (off)"));
}

void LineFieldTest::contextMenuActionsWork() {
    QGuiApplication::clipboard()->setText(kClipboardText);
    field_->setText(kLine);
    field_->setSelection(0, 6);
    // Makes a new menu for each action, because the entries' states are those of the moment of
    // creation, and returns the text after the action.
    const auto trigger = [this](const char* text) {
        std::unique_ptr<QMenu> menu(field_->createStandardContextMenu());
        ActionNamed(*menu, QLatin1StringView(text))->trigger();
        return field_->text();
    };
    QCOMPARE(trigger("&Copy"), kLine);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0x01, "));
    QCOMPARE(trigger("Delete"), QStringLiteral("0x54 0x3"));
    QCOMPARE(trigger("&Undo"), kLine);
    // The redo removes the first six characters again and leaves the cursor at the start, so the
    // paste that follows puts the copied "0x01, " back in front and restores the line.
    QCOMPARE(trigger("&Redo"), QStringLiteral("0x54 0x3"));
    QCOMPARE(trigger("&Paste"), QStringLiteral("0x01, 0x54 0x3"));
    QCOMPARE(trigger("Select All"), kLine);
    QCOMPARE(field_->selectedText(), kLine);
    QCOMPARE(trigger("Cu&t"), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), kLine);
}

// The column clipboard tells three cases apart: a text, an empty text, and a null string, which
// stands for a clipboard with data but without any text.
void LineFieldTest::contextMenuStatesAsInLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("empty field") << "" << 0 << 0 << Steps{} << kClipboardText;
    QTest::newRow("cursor only") << kLine << 3 << 0 << Steps{} << kClipboardText;
    QTest::newRow("a selection") << kLine << 3 << 4 << Steps{} << kClipboardText;
    QTest::newRow("all selected") << kLine << 0 << 14 << Steps{} << kClipboardText;
    QTest::newRow("after typing") << kLine << 14 << 0 << Steps{Type("1")} << kClipboardText;
    QTest::newRow("after Ctrl+Z") << kLine << 14 << 0 << Steps{Type("1"), Press(Qt::Key_Z, kCtrl)}
                                  << kClipboardText;
    QTest::newRow("everything deleted")
        << kLine << 0 << 14 << Steps{Press(Qt::Key_Delete)} << kClipboardText;
    QTest::newRow("empty text on the clipboard") << kLine << 3 << 0 << Steps{} << "";
    QTest::newRow("no text on the clipboard") << kLine << 3 << 0 << Steps{} << QString();
}

// Which entries of the context menu are on, in each state, as in QLineEdit's menu.
void LineFieldTest::contextMenuStatesAsInLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(Steps, steps);
    QFETCH(QString, clipboard);

    auto reference = ReferenceFor(*field_);
    // Generic, since the two fields share no base class with these functions. It brings the field
    // into the row's state and lists the entries of the menu made then.
    const auto menuOf = [&](auto& field) {
        field.setFocus();
        Run(field, text, start, length, steps);
        // Comes after Run(), which puts its own text on the clipboard and would overwrite what the
        // row wants there.
        if (clipboard.isNull())
            QGuiApplication::clipboard()->setMimeData(new QMimeData);
        else
            QGuiApplication::clipboard()->setText(clipboard);
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        return ActionTexts(*menu);
    };
    const QStringList expected = menuOf(*reference);
    QCOMPARE(menuOf(*field_), expected);
}

void LineFieldTest::rightClickOpensContextMenu() {
    field_->setText(kLine);
    // The same event object is sent twice, once while an input method composes and once after that
    // has ended.
    QContextMenuEvent event(QContextMenuEvent::Mouse, {5, 5}, field_->mapToGlobal(QPoint(5, 5)));
    // Not while an input method composes, as in QLineEdit.
    QInputMethodEvent preedit(QStringLiteral("ab"), {});
    QApplication::sendEvent(field_, &preedit);
    QApplication::sendEvent(field_, &event);
    // A menu that opened a little later than the event would be missed without this pause.
    QTest::qWait(50);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    // An input method event with neither preedit nor commit text ends the composition and leaves
    // the field's text alone.
    QInputMethodEvent cancel;
    QApplication::sendEvent(field_, &cancel);
    QApplication::sendEvent(field_, &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Seven entries and two separators.
    QCOMPARE(menu->actions().size(), 9);
    // An open popup would keep the mouse and the keyboard and disturb the tests after this one, so
    // the test also waits until it is gone.
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

// The owner's actions stand directly behind Paste, in the order they were added. The disabled one
// is shown as such.
void LineFieldTest::contextMenuShowsTheOwnersActionsAfterPaste() {
    int triggered = 0;
    QAction* first = OwnersAction(window_.get(), "&First", &triggered);
    auto* second = new QAction(QStringLiteral("&Second"), window_.get());
    second->setEnabled(false);
    field_->addContextMenuAction(first);
    field_->addContextMenuAction(second);
    // Adding the same action a second time must neither repeat nor move its entry; the list below
    // has it once.
    field_->addContextMenuAction(first);
    QGuiApplication::clipboard()->setText(kClipboardText);
    field_->setText(kLine);
    std::unique_ptr<QMenu> menu(field_->createStandardContextMenu());
    QCOMPARE(ActionTexts(*menu),
             (QStringList{"&Undo (off)", "&Redo (off)", "Cu&t (off)", "&Copy (off)", "&Paste",
                          "&First", "&Second (off)", "Delete (off)", "Select All"}));
    // The menu holds the very action that was added and not a copy. Its index is 6 because the
    // separator after Redo counts too.
    QCOMPARE(menu->actions()[6], first);
    // The owner's actions are the owner's: a menu that goes leaves them, and one that goes is
    // in no menu any more.
    menu.reset();
    QCOMPARE(first->text(), QStringLiteral("&First"));
    // The field must notice that an action was deleted. A pointer kept in its list would be used
    // when the next menu is made.
    delete second;
    menu.reset(field_->createStandardContextMenu());
    QCOMPARE(ActionTexts(*menu).mid(4, 3), (QStringList{"&Paste", "&First", "Delete (off)"}));
    QCOMPARE(triggered, 0);
}

// The menu entries as drawn, their shortcuts after a tab.
QStringList DrawnEntries(LineField& field) {
    // Painting the menu into a picture is enough to run its entries through the recorder; it is
    // never opened on the screen. The entries come in menu order without separators, so Paste is
    // at 4 and the owner's first action at 5.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    MenuEntryRecorder recorder;
    menu->setStyle(&recorder);
    menu->grab();
    return recorder.entries;
}

// The owner's shortcut is shown as the field's own are, whatever the platform's habit.
void LineFieldTest::contextMenuShowsTheOwnersShortcuts() {
    int triggered = 0;
    field_->addContextMenuAction(OwnersAction(window_.get(), "&First", &triggered));
    const QString paste = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    const QString owners =
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toString(QKeySequence::NativeText);
    QStyleHints* hints = QGuiApplication::styleHints();
    // The style hints belong to the whole program, so the platform's setting is kept and put back
    // after both values have been tried.
    const bool platformShows = hints->showShortcutsInContextMenus();
    for (const bool shows : {true, false}) {
        hints->setShowShortcutsInContextMenus(shows);
        QCOMPARE(DrawnEntries(*field_).mid(4, 2),
                 (QStringList{"&Paste\t" + paste, "&First\t" + owners}));
    }
    hints->setShowShortcutsInContextMenus(platformShows);
    // Where the application shows no shortcuts in context menus, the owner's go too.
    QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus);
    const QStringList withoutShortcuts = DrawnEntries(*field_).mid(4, 2);
    // Switched back before the comparison, because a failing QCOMPARE leaves the function at once
    // and the attribute would stay set for the tests that follow.
    QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, false);
    QCOMPARE(withoutShortcuts, (QStringList{"&Paste", "&First"}));
}

// Goes the user's way, with a menu opened by an event and a click on the entry, where other tests
// only look at the menu. The count must be exactly 1, and choosing the entry must not change the
// text.
void LineFieldTest::ownersActionTriggeredFromTheMenu() {
    int triggered = 0;
    field_->addContextMenuAction(OwnersAction(window_.get(), "&First", &triggered));
    field_->setText(kLine);
    QContextMenuEvent event(QContextMenuEvent::Mouse, {5, 5}, field_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field_, &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* entry = ActionNamed(*menu, QStringLiteral("&First"));
    QVERIFY(entry != nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    QCOMPARE(triggered, 1);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(field_->text(), kLine);
}

// Ctrl+Shift+Z is the field's redo, which the owner's action takes over while it is on.
void LineFieldTest::ownersShortcutWorksWhileFieldHasFocus() {
    int triggered = 0;
    QAction* action = OwnersAction(window_.get(), "&First", &triggered);
    field_->addContextMenuAction(action);
    // Adding the action to the field has narrowed its shortcut from a QAction's usual context, the
    // whole window, to the widget itself.
    QCOMPARE(action->shortcutContext(), Qt::WidgetShortcut);
    field_->setText(kLine);
    // Typing and undoing leave something to redo, so the next key would visibly change the text if
    // the field's redo got it instead of the action.
    QTest::keyClicks(field_, QStringLiteral("1"));
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QTest::keyClick(field_, Qt::Key_Z, kCtrlShift);
    QCOMPARE(triggered, 1);
    QCOMPARE(field_->text(), kLine);
    // Off, the key is the field's own again.
    action->setEnabled(false);
    QTest::keyClick(field_, Qt::Key_Z, kCtrlShift);
    QCOMPARE(triggered, 1);
    QCOMPARE(field_->text(), kLine + "1");
    // Elsewhere in the window the shortcut is not the field's action's.
    action->setEnabled(true);
    // The action's parent is the window, but its shortcut must work only in the field. The button
    // shares the window and must not set it off.
    auto* button = new QPushButton(QStringLiteral("ok"), window_.get());
    button->show();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Z, kCtrlShift);
    QCOMPARE(triggered, 1);
}

// Text being composed is only drawn at the cursor and does not belong to the field's text until it
// is committed. The picture taken meanwhile must therefore differ from the later one, while text()
// stays as it was.
void LineFieldTest::inputMethodPreeditAndCommit() {
    field_->setText(QStringLiteral("0x1, "));
    QInputMethodEvent preedit(QStringLiteral("ab"), {});
    QApplication::sendEvent(field_, &preedit);
    QCOMPARE(field_->text(), QStringLiteral("0x1, "));
    const QImage withPreedit = field_->grab().toImage();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("0x2"));
    QApplication::sendEvent(field_, &commit);
    QCOMPARE(field_->text(), QStringLiteral("0x1, 0x2"));
    QCOMPARE(field_->cursorPosition(), 8);
    QVERIFY(withPreedit != field_->grab().toImage());
    // A commit that replaces the characters before the cursor, as a composing input does.
    QInputMethodEvent replace;
    // Replaces one character beginning one before the cursor: the "2" at the end of "0x1, 0x2"
    // gives way to "FF". One Ctrl+Z brings the "2" back, so removing and inserting are one step.
    replace.setCommitString(QStringLiteral("FF"), -1, 1);
    QApplication::sendEvent(field_, &replace);
    QCOMPARE(field_->text(), QStringLiteral("0x1, 0xFF"));
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("0x1, 0x2"));
    // A commit over a selection replaces it, and one Ctrl+Z brings it back.
    field_->setSelection(0, 3);
    // The event with "0x2" from above is sent a second time, now over the selected "0x1".
    QApplication::sendEvent(field_, &commit);
    QCOMPARE(field_->text(), QStringLiteral("0x2, 0x2"));
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), QStringLiteral("0x1, 0x2"));
    QCOMPARE(field_->selectedText(), QStringLiteral("0x1"));
}

// An input method asks for the text around the cursor often, so for a long line the field answers
// with an excerpt. The "x" placed directly before the cursor marks the spot in a row of zeros that
// look alike.
void LineFieldTest::inputMethodSeesTextAroundCursor() {
    QString line(5000, u'0');
    line[3000] = u'x';
    field_->setText(line);
    field_->setCursorPosition(3001);
    const QString around = field_->inputMethodQuery(Qt::ImSurroundingText).toString();
    // The position is relative to the excerpt and not to the line. The two answers must fit
    // together, which the "x" before it shows.
    const int cursor = field_->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QVERIFY(around.size() < line.size());
    QCOMPARE(around.at(cursor - 1), u'x');
    QCOMPARE(field_->inputMethodQuery(Qt::ImTextBeforeCursor).toString().back(), u'x');
    QVERIFY(field_->inputMethodQuery(Qt::ImEnabled).toBool());
    QVERIFY(field_->inputMethodQuery(Qt::ImCursorRectangle).toRect().intersects(field_->rect()));
}

// The column length is 0 where only the cursor is set. Without the focus neither cursor nor
// selection is set up in these rows. The scales cover a screen with finer pixels, whole and
// fractional.
void LineFieldTest::looksLikeLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qreal>("scale");

    QTest::newRow("empty, without focus") << "" << false << 0 << 0 << true << 1.0;
    QTest::newRow("text, without focus") << kLine << false << 0 << 0 << true << 1.0;
    QTest::newRow("focus with the cursor") << kLine << true << 5 << 0 << true << 1.0;
    QTest::newRow("selection") << kLine << true << 2 << 6 << true << 1.0;
    QTest::newRow("disabled") << kLine << false << 0 << 0 << false << 1.0;
    // The repeated unit has 15 characters, which makes 600, and the cursor at 560 lies far outside
    // the first view, so both widgets have to scroll by the same number of pixels.
    QTest::newRow("scrolled to the end of a long line")
        << QString(kLine + u' ').repeated(40) << true << 560 << 0 << true << 1.0;
    QTest::newRow("selection at twice the scale") << kLine << true << 2 << 6 << true << 2.0;
    QTest::newRow("disabled at 1.5 times the scale") << kLine << false << 0 << 0 << false << 1.5;
}

void LineFieldTest::looksLikeLineEdit() {
    QFETCH(QString, text);
    QFETCH(bool, focused);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, enabled);
    QFETCH(qreal, scale);

    auto reference = ReferenceFor(*field_);
    QList<QImage> images;
    // Each widget gets the focus in turn and is drawn while it has it. Taking both pictures at the
    // end would show one of them without its cursor.
    for (QWidget* widget :
         {static_cast<QWidget*>(reference.get()), static_cast<QWidget*>(field_)}) {
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setText(text);
            line->setSelection(start, length);
        } else {
            field_->setText(text);
            field_->setSelection(start, length);
        }
        widget->setEnabled(enabled);
        if (focused)
            widget->setFocus();
        else
            window_->setFocus();
        // A real paint first settles what a widget only works out while painting, such as
        // QLineEdit's scroll offset. The picture is taken after that.
        widget->repaint();
        images += Rendered(*widget, scale);
    }
    QCOMPARE(images[1], images[0]);
}

// A script whose letters join is laid out with shaping, as QLineEdit lays out every text.
void LineFieldTest::shapedScriptLooksLikeLineEdit() {
    // Arabic letters change their shape with their neighbours, and Devanagari signs combine and
    // change places, so neither can be drawn character by character from single widths.
    const QString text =
        QStringLiteral("0x1 \u0645\u0631\u062D\u0628\u0627 \u0928\u092E\u0938\u094D\u0924\u0947");
    // On the stack although it has a parent: it is destroyed at the end of this function and takes
    // itself off the window, which is deleted later.
    QLineEdit reference(window_.get());
    reference.setGeometry(field_->geometry().translated(0, 25));
    reference.show();
    window_->setFocus();
    QList<QImage> images;
    for (QWidget* widget : {static_cast<QWidget*>(&reference), static_cast<QWidget*>(field_)}) {
        widget->setProperty("text", text);
        widget->repaint();
        images += Rendered(*widget, 1.0);
    }
    QCOMPARE(images[1], images[0]);
}

// Lines whose widths the field can only estimate until they are laid out: surrogate pairs,
// mathematical letters, flags, right-to-left and kerned text. After the keys, the field shows the
// same text, cursor and selection, and paints the same pixels, as QLineEdit.
void LineFieldTest::scriptsShowAsInLineEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<Qt::CursorMoveStyle>("moveStyle");

    const auto ltr = Qt::LeftToRight;
    const auto logical = Qt::LogicalMoveStyle;
    const auto visual = Qt::VisualMoveStyle;
    const Steps end{Press(Qt::Key_End)};
    // The 256 byte values as "0x00, " to "0xff, ", six characters each, 1536 in all.
    QString values;
    for (int k = 0; k < 256; ++k)
        values += QStringLiteral("0x%1, ").arg(k, 2, 16, QChar(u'0'));
    const QString smiley = QStringLiteral("\U0001F600");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString math = QStringLiteral("\U0001D400\U0001D401\U0001D402 ");
    const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 ");
    // Two words of four letters with a blank between them, nine characters. A start of 9 is thus
    // the logical end, which in right-to-left text is drawn at the left.
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    QTest::newRow("smileys, End") << smiley.repeated(300) << 0 << end << ltr << logical;
    // The mid(6) drops the first value, which is written out before the smiley, so one wide
    // character sits near the start of a long line of narrow ones.
    QTest::newRow("a smiley among values, End, typing")
        << "0x00, " + smiley + " " + values.mid(6) << 0 << Steps{Press(Qt::Key_End), Type("ZZ")}
        << ltr << logical;
    QTest::newRow("smileys among values, End, typing")
        << QString(smiley + " 0x7F, ").repeated(200) << 0 << Steps{Press(Qt::Key_End), Type("ZZ")}
        << ltr << logical;
    QTest::newRow("mathematical letters, End") << math.repeated(40) << 0 << end << ltr << logical;
    QTest::newRow("flags, End") << flag.repeated(40) << 0 << end << ltr << logical;
    QTest::newRow("flags, End, Home")
        << flag.repeated(40) << 0 << Steps{Press(Qt::Key_End), Press(Qt::Key_Home)} << ltr
        << logical;
    QTest::newRow("Arabic after a letter, End")
        << "x " + arabic.repeated(80) << 0 << end << ltr << logical;
    QTest::newRow("Arabic, End") << arabic.repeated(80) << 0 << end << ltr << logical;
    // The rows with "many" are long enough that a field which lays out only a part of the line
    // must work out where the rest would begin. 20000 smileys are 40000 code units.
    QTest::newRow("many smileys, End") << smiley.repeated(20000) << 0 << end << ltr << logical;
    QTest::newRow("many smileys among values, End, typing")
        << QString(smiley + " 0x7F, ").repeated(5000) << 0 << Steps{Press(Qt::Key_End), Type("ZZ")}
        << ltr << logical;
    QTest::newRow("many flags, End, Left")
        << flag.repeated(10000) << 0 << Steps{Press(Qt::Key_End), Press(Qt::Key_Left)} << ltr
        << logical;
    QTest::newRow("right-to-left") << hebrew << 9 << Steps{} << ltr << logical;
    QTest::newRow("right-to-left, Left twice")
        << hebrew << 9 << Steps{Press(Qt::Key_Left), Press(Qt::Key_Left)} << ltr << logical;
    QTest::newRow("right-to-left, visual Left twice")
        << hebrew << 9 << Steps{Press(Qt::Key_Left), Press(Qt::Key_Left)} << ltr << visual;
    QTest::newRow("right-to-left, visual Right twice")
        << hebrew << 3 << Steps{Press(Qt::Key_Right), Press(Qt::Key_Right)} << ltr << visual;
    QTest::newRow("right-to-left, visual Shift+Left")
        << hebrew << 5 << Steps{Press(Qt::Key_Left, kShift), Press(Qt::Key_Left, kShift)} << ltr
        << visual;
    // Five characters, then nine right-to-left ones, then five again. Eight visual steps from 3
    // cross from one direction into the other, where the logical position no longer moves by one
    // each time.
    QTest::newRow("mixed, visual Right across the directions")
        << "0x01 " + hebrew + " 0x02" << 3 << Steps(8, Press(Qt::Key_Right)) << ltr << visual;
    QTest::newRow("mixed, visual Left across the directions")
        << hebrew + " 0x01, 0x02" << 12 << Steps(8, Press(Qt::Key_Left)) << ltr << visual;
    QTest::newRow("long right-to-left, End")
        << QString(hebrew + u' ').repeated(100) << 0 << end << ltr << logical;
    QTest::newRow("long right-to-left, Home") << QString(hebrew + u' ').repeated(100) << 500
                                              << Steps{Press(Qt::Key_Home)} << ltr << logical;
    QTest::newRow("left-to-right in a right-to-left layout")
        << kLine << 5 << Steps{} << Qt::RightToLeft << logical;
    QTest::newRow("right-to-left in a right-to-left layout")
        << hebrew << 5 << Steps{} << Qt::RightToLeft << logical;
    QTest::newRow("kerned pairs") << QStringLiteral("Ta To AV Wa yo") << 4 << Steps{} << ltr
                                  << logical;
    QTest::newRow("kerned pairs, selected") << QStringLiteral("Ta To AV Wa yo") << 2
                                            << Steps{Press(Qt::Key_End, kShift)} << ltr << logical;
    QTest::newRow("values, End") << values << 0 << end << ltr << logical;
    QTest::newRow("values, End, Home")
        << values << 0 << Steps{Press(Qt::Key_End), Press(Qt::Key_Home)} << ltr << logical;
    // The whole line's layout shapes runs of 4096 characters, and cuts there a kerned pair and
    // a surrogate pair, which the field's stretch is cut at too.
    QTest::newRow("a kerned pair at the layout's cut")
        << "x" + QStringLiteral("Ta").repeated(5000) << 8200 << Steps{} << ltr << logical;
    // The single "x" in front puts each pair at an odd index. The cut at 8192, twice 4096, then
    // falls between the two halves of the smiley at 8191 and 8192, and in the row above between a
    // "T" and its "a". The start positions lie just behind the cut, so it is in view.
    QTest::newRow("a surrogate pair at the layout's cut")
        << "x" + smiley.repeated(5000) << 8201 << Steps{} << ltr << logical;
    QTest::newRow("many values, End, typing")
        << values.repeated(400) << 0 << Steps{Press(Qt::Key_End), Type("0xAB")} << ltr << logical;
    // The line has 614400 characters, and 300000 is a multiple of 6, so the cursor starts at the
    // beginning of a value. Sixty presses walk over ten values, enough to run out of the view and
    // make it scroll.
    QTest::newRow("many values from the middle, Right to beyond the edge")
        << values.repeated(400) << 300'000 << Steps(60, Press(Qt::Key_Right)) << ltr << logical;
    QTest::newRow("many values from the middle, Left to beyond the edge")
        << values.repeated(400) << 300'000 << Steps(60, Press(Qt::Key_Left)) << ltr << logical;
}

void LineFieldTest::scriptsShowAsInLineEdit() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(Steps, steps);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(Qt::CursorMoveStyle, moveStyle);

    // The direction and the move style are set on both widgets before anything is replayed, since
    // they decide what Left and Right mean and where the line begins.
    auto reference = ReferenceFor(*field_);
    reference->setLayoutDirection(direction);
    reference->setCursorMoveStyle(moveStyle);
    field_->setLayoutDirection(direction);
    field_->setCursorMoveStyle(moveStyle);
    QCOMPARE(field_->cursorMoveStyle(), moveStyle);
    reference->setFocus();
    const Outcome expected = Run(*reference, text, start, 0, steps);
    reference->repaint();
    // Drawn while the QLineEdit still has the focus, because the cursor is part of the picture and
    // goes when the focus moves to the field.
    const QImage expectedImage = Rendered(*reference, 1.0);
    field_->setFocus();
    QCOMPARE(Run(*field_, text, start, 0, steps), expected);
    field_->repaint();
    // Guards against a field that agrees on the text and position but has let the cursor slip out
    // of the view.
    QVERIFY(field_->rect().contains(field_->cursorRect().center()));
    QCOMPARE(Rendered(*field_, 1.0), expectedImage);
}

// A click lands at the character drawn under it, as in QLineEdit, wherever it is.
void LineFieldTest::clicksLandAsInLineEdit_data() {
    QTest::addColumn<QString>("text");

    QString values;
    for (int k = 0; k < 64; ++k)
        values += QStringLiteral("0x%1, ").arg(k, 2, 16, QChar(u'0'));
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    QTest::newRow("kerned pairs") << QStringLiteral("Ta To AV Wa yo TaTaTa");
    QTest::newRow("values") << values;
    QTest::newRow("right-to-left") << hebrew;
    QTest::newRow("mixed") << "0x01 " + hebrew + " 0x02, " + hebrew;
    // The smileys here stand between narrow characters, so a wrong width for one of them shifts
    // all the landings to the right of it.
    QTest::newRow("smileys") << QStringLiteral("\U0001F600 0x01 ").repeated(12);
}

void LineFieldTest::clicksLandAsInLineEdit() {
    QFETCH(QString, text);

    auto reference = ReferenceFor(*field_);
    // Each click as the view is after the paint that follows the one before.
    const auto landings = [&text](auto& field) {
        field.setFocus();
        field.setText(text);
        field.setCursorPosition(0);
        field.repaint();
        QStringList found;
        // Clicks at every third pixel over the whole width, which makes 99 clicks in a field of
        // 297 pixels, the frame at both sides included.
        for (int x = 0; x < field.width(); x += 3) {
            QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(x, field.height() / 2));
            // The pixel is noted with the position, so that a failing comparison shows where the
            // two widgets part.
            found += QStringLiteral("%1:%2").arg(x).arg(field.cursorPosition());
            // A click can bring the cursor to the edge and so scroll the view. Painting settles
            // that before the next click is made.
            field.repaint();
        }
        return found;
    };
    QCOMPARE(landings(*field_), landings(*reference));
}

// Far enough below or above the press, a drag selects to one end of the line, which end
// following the layout's direction as in QLineEdit.
void LineFieldTest::quickSelectionAsInLineEdit_data() {
    // The two directions times the pointer below and above the field make four rows.
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<int>("dy");

    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const char* name = direction == Qt::LeftToRight ? "left-to-right" : "right-to-left";
        QTest::addRow("%s layout, below", name) << direction << 25;
        QTest::addRow("%s layout, above", name) << direction << -25;
    }
}

void LineFieldTest::quickSelectionAsInLineEdit() {
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(int, dy);

    auto reference = ReferenceFor(*field_);
    reference->setLayoutDirection(direction);
    field_->setLayoutDirection(direction);
    using M = MouseStep;
    // The positions are 0 because the points are given directly below.
    const MouseSteps steps{{M::press, 0}, {M::move, 0}, {M::release, 0}};
    const int y = field_->height() / 2;
    // The press is in the middle of the field, and the move goes only 10 pixels to the right but
    // 25 up or down, so a selection that reaches an end of the line comes from the vertical
    // distance.
    const QList<QPoint> points{{60, y}, {70, y + dy}, {70, y + dy}};
    reference->setFocus();
    const Outcome expected = RunMouse(*reference, kLine, points, steps);
    field_->setFocus();
    QCOMPARE(RunMouse(*field_, kLine, points, steps), expected);
}

void LineFieldTest::cursorBlinksWhileFocused() {
    field_->setText(kLine);
    // The flash time is a full cycle of shown and hidden, so the cursor changes after half of it.
    // The limits below allow three such halves for one change.
    const int halfPeriod = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    const QImage shown = field_->grab().toImage();
    // Compares whole pictures: nothing but the cursor changes in them, so a different picture is
    // one without it. Hidden, shown and hidden again make sure that it blinks and does not merely
    // vanish.
    QTRY_VERIFY_WITH_TIMEOUT(field_->grab().toImage() != shown, 3 * halfPeriod);
    QTRY_VERIFY_WITH_TIMEOUT(field_->grab().toImage() == shown, 3 * halfPeriod);
    QTRY_VERIFY_WITH_TIMEOUT(field_->grab().toImage() != shown, 3 * halfPeriod);
    // A key shows the cursor again at once, also one that does nothing, as in QLineEdit.
    QTest::keyClick(field_, Qt::Key_End);
    QCOMPARE(field_->grab().toImage(), shown);
    QTRY_VERIFY_WITH_TIMEOUT(field_->grab().toImage() != shown, 3 * halfPeriod);
    QTest::keyClick(field_, Qt::Key_Shift);
    QCOMPARE(field_->grab().toImage(), shown);
    // Without the focus the picture must stay the same for longer than a full cycle, so the
    // blinking has really stopped.
    window_->setFocus();
    const QImage unfocused = field_->grab().toImage();
    QTest::qWait(3 * halfPeriod);
    QCOMPARE(field_->grab().toImage(), unfocused);
}

// Two fields of a window: the first with a selection, when the window is hidden and the second
// takes the focus before or after it is shown again. What the first then shows as selected.
template <class Field>
QString SelectionAfterHideAndShow(bool focusWhileHidden) {
    // Builds a window of its own, as two fields of the same class are needed, once as LineField
    // and once as QLineEdit. The fields are its children and go with it on each way out.
    QWidget window;
    window.resize(320, 80);
    auto* first = new Field(&window);
    first->setGeometry(10, 10, 297, 21);
    auto* second = new Field(&window);
    second->setGeometry(10, 40, 297, 21);
    window.show();
    // A failed wait is returned as a text, because the QVERIFY macros can leave only functions
    // that return nothing.
    if (!QTest::qWaitForWindowActive(&window))
        return QStringLiteral("(the window did not become active)");
    first->setFocus();
    first->setText(kLine);
    first->setSelection(2, 4);
    window.hide();
    if (focusWhileHidden)
        second->setFocus();
    window.show();
    if (!QTest::qWaitForWindowActive(&window))
        return QStringLiteral("(the window did not become active again)");
    // The focus moves either while the window is hidden or after it is back, never both. Getting
    // the focus back and losing it are what can change a selection, and the order of the two
    // differs between the cases.
    if (!focusWhileHidden)
        second->setFocus();
    // Selection and cursor in one string, as the cursor can move although the selection stays.
    return first->selectedText() + u'|' + QString::number(first->cursorPosition());
}

void LineFieldTest::selectionAfterWindowHiddenAndShownAsInLineEdit() {
    for (const bool focusWhileHidden : {true, false})
        QCOMPARE(SelectionAfterHideAndShow<LineField>(focusWhileHidden),
                 SelectionAfterHideAndShow<QLineEdit>(focusWhileHidden));
}

// As in QLineEdit: the menu has the keyboard, and the cursor comes back when the menu closes.
void LineFieldTest::cursorHiddenWhileContextMenuIsOpen() {
    field_->setText(kLine);
    const int halfPeriod = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    QTest::keyClick(field_, Qt::Key_End);
    // The End key has just made the cursor visible, so this is the picture with it, the one that
    // must not be seen while the menu is open.
    const QImage shown = field_->grab().toImage();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, {5, 5}, field_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field_, &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    // Six looks a quarter of the blink cycle apart span one and a half cycles, so a cursor that
    // went on blinking behind the menu would be caught while shown.
    for (int look = 0; look < 6; ++look) {
        QVERIFY2(field_->grab().toImage() != shown, qPrintable(QString::number(look)));
        QTest::qWait(halfPeriod / 2);
    }
    QApplication::activePopupWidget()->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    // The cursor may come back in either phase of its blinking, so the test waits for a picture
    // that has it.
    QTRY_VERIFY_WITH_TIMEOUT(field_->grab().toImage() == shown, 3 * halfPeriod);
}

void LineFieldTest::longLineKeepsCursorInView() {
    // The first whole number of six-character values that reaches 1048576, which is 174763 values
    // or 1048578 characters.
    QString line;
    for (int k = 0; line.size() < 1 << 20; ++k)
        line += QStringLiteral("0x%1, ").arg(k % 256, 2, 16, QChar(u'0'));
    field_->setText(line);
    field_->repaint();
    const QPoint right(field_->width() - 5, field_->height() / 2);
    // Setting the text leaves the cursor at the end, and the view has to follow it there: the
    // right edge shows the last position.
    QCOMPARE(field_->cursorPositionAt(right), line.size());
    // A character outside the view has no valid rectangle. The last one has one now and loses it
    // once Home has scrolled to the start.
    QVERIFY(field_->characterRect(static_cast<int>(line.size()) - 1).isValid());
    QTest::keyClick(field_, Qt::Key_Home);
    field_->repaint();
    QCOMPARE(field_->cursorPositionAt({4, field_->height() / 2}), 0);
    QVERIFY(!field_->characterRect(static_cast<int>(line.size()) - 1).isValid());
    // Ctrl+Right steps through the words of the visible stretch as in a short line.
    QTest::keyClick(field_, Qt::Key_Right, kCtrl);
    // The first stop is 4, the comma after "0x00", as it is in a short line.
    QCOMPARE(field_->cursorPosition(), 4);
    field_->setCursorPosition(static_cast<int>(line.size() / 2));
    field_->repaint();
    const QRect cursor = field_->cursorRect();
    QVERIFY(field_->rect().contains(cursor.center()));
    // Asks for the position under the drawn cursor and expects the cursor's own, so drawing and
    // hit testing agree in the middle of a long line too, where the widths before the view are not
    // all known.
    QCOMPARE(field_->cursorPositionAt(cursor.center()), line.size() / 2);
}

void LineFieldTest::longLineStaysWhole() {
    // 2097152 times six characters, about 12.6 million, taken through paste, typing, Select All,
    // copy and undo without losing any of them.
    const QString line = QStringLiteral("0x12, ").repeated(2 << 20);
    QGuiApplication::clipboard()->setText(line);
    QTest::keyClick(field_, Qt::Key_V, kCtrl);
    QTest::keyClicks(field_, QStringLiteral("0x3"));
    QTest::keyClick(field_, Qt::Key_A, kCtrl);
    QTest::keyClick(field_, Qt::Key_C, kCtrl);
    QCOMPARE(QGuiApplication::clipboard()->text(), line + "0x3");
    // The three typed characters are one step, apart from the paste before them, so one Ctrl+Z
    // ends at the pasted line.
    QTest::keyClick(field_, Qt::Key_Z, kCtrl);
    QCOMPARE(field_->text(), line);
}

void LineFieldTest::accessibleTextFollowsField() {
    field_->setAccessibleName(QStringLiteral("Input values"));
    field_->setText(kLine);
    // The interface belongs to Qt's accessibility cache and is not deleted here. It stays the same
    // object while the field is edited, so the later answers must follow the field.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field_);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Input values"));
    QCOMPARE(accessible->text(QAccessible::Value), kLine);
    QVERIFY(accessible->state().editable);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), 14);
    QCOMPARE(text->text(6, 10), QStringLiteral("0x54"));
    QCOMPARE(text->cursorPosition(), 14);

    // The 0 is the number of the selection, as the interface could name several; 6 and 10 are its
    // offsets. The call must act on the field itself, not only on what a screen reader is told.
    text->setSelection(0, 6, 10);
    QCOMPARE(field_->selectedText(), QStringLiteral("0x54"));
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(QList<int>({text->selectionCount(), start, end}), QList<int>({1, 6, 10}));
    QTest::keyClick(field_, Qt::Key_Home);
    QCOMPARE(text->cursorPosition(), 0);
    // A key that drops the selection in the field makes the count 0, so a cursor alone is not
    // reported as an empty selection.
    QCOMPARE(text->selectionCount(), 0);
    QTest::keyClicks(field_, QStringLiteral("x"));
    QCOMPARE(text->text(0, 3), QStringLiteral("x0x"));

    // Goes from an offset to its rectangle and from a point just inside that back to the offset.
    // Both use screen coordinates, so a shift in one of them would show.
    for (int offset : {0, 1, 7}) {
        const QRect character = text->characterRect(offset);
        QVERIFY2(character.width() > 0, qPrintable(QString::number(offset)));
        QCOMPARE(text->offsetAtPoint(character.topLeft() + QPoint(1, 2)), offset);
    }
    // QRect::right() is the last pixel inside the rectangle, so the next character starts one
    // further: no gap and no overlap.
    QCOMPARE(text->characterRect(1).left(), text->characterRect(0).right() + 1);
}

// A call a program makes on a field, and what it then shows.
enum class FieldCall { cursorAtMinusOne, cursorPastTheEnd, clearThenUndo, clearThenUndoRedo };

// Runs the same calls on either class. The selection from 2 to 5 is there at the start, so it also
// shows what each call does to a selection.
template <class Field>
Outcome RunCall(Field& field, FieldCall call) {
    QGuiApplication::clipboard()->setText(kClipboardText);
    field.setText(kLine);
    field.setSelection(2, 3);
    switch (call) {
    case FieldCall::cursorAtMinusOne:
        field.setCursorPosition(-1);
        break;
    case FieldCall::cursorPastTheEnd:
        // Goes to 5 first, so that a position past the end which is ignored can be told from one
        // that is moved to the end: 5 or 14.
        field.setCursorPosition(5);
        field.setCursorPosition(99);
        break;
    case FieldCall::clearThenUndo:
        field.clear();
        field.undo();
        break;
    case FieldCall::clearThenUndoRedo:
        field.clear();
        field.undo();
        field.redo();
        break;
    }
    return {field.text(), field.cursorPosition(), field.selectedText(),
            QGuiApplication::clipboard()->text()};
}

void LineFieldTest::callsActAsInLineEdit_data() {
    QTest::addColumn<FieldCall>("call");
    QTest::newRow("setCursorPosition(-1)") << FieldCall::cursorAtMinusOne;
    QTest::newRow("setCursorPosition past the end") << FieldCall::cursorPastTheEnd;
    QTest::newRow("clear, then undo") << FieldCall::clearThenUndo;
    QTest::newRow("clear, then undo and redo") << FieldCall::clearThenUndoRedo;
}

void LineFieldTest::callsActAsInLineEdit() {
    QFETCH(FieldCall, call);
    auto reference = ReferenceFor(*field_);
    const Outcome expected = RunCall(*reference, call);
    QCOMPARE(RunCall(*field_, call), expected);
    // Both cursors are put at 5 again, as the calls above can leave them elsewhere and the
    // positions told to an input method are compared next.
    field_->setCursorPosition(5);
    reference->setCursorPosition(5);
    QCOMPARE(field_->inputMethodQuery(Qt::ImAbsolutePosition),
             reference->inputMethodQuery(Qt::ImAbsolutePosition));
}

enum class Edit { insert, remove, replace };

// The edits start from the ten characters "0x01, 0x54". An insertion uses only from. The column
// cursor is where the edit must leave it: behind what was put in, or where something was removed.
void LineFieldTest::accessibleEditsAreUndoSteps_data() {
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor");

    QTest::newRow("insert") << false << Edit::insert << 3 << 3 << "Z"
                            << "0x0Z1, 0x54" << 4;
    QTest::newRow("insert at the start") << false << Edit::insert << 0 << 0 << "x"
                                         << "x0x01, 0x54" << 1;
    // The offset 99 is taken as the end, 10, and four new characters put the cursor at 14.
    QTest::newRow("insert past the end") << false << Edit::insert << 99 << 99 << " 0x3"
                                         << "0x01, 0x54 0x3" << 14;
    QTest::newRow("delete") << false << Edit::remove << 0 << 2 << ""
                            << "01, 0x54" << 0;
    // Deleting from 2 to 0 must do the same as from 0 to 2 in the row above.
    QTest::newRow("delete with the offsets reversed") << false << Edit::remove << 2 << 0 << ""
                                                      << "01, 0x54" << 0;
    QTest::newRow("replace") << false << Edit::replace << 6 << 10 << "0xFF"
                             << "0x01, 0xFF" << 10;
    QTest::newRow("set the whole text") << false << Edit::replace << 0 << 10 << "x"
                                        << "x" << 1;
    QTest::newRow("a line break stays") << false << Edit::insert << 4 << 4 << "\n2"
                                        << "0x01\n2, 0x54" << 6;
    // The CR LF becomes one blank, so two characters go in at 4 and the cursor ends at 6, the same
    // as with the single LF kept in the row above.
    QTest::newRow("a line break into an entry") << true << Edit::insert << 4 << 4 << "\r\n2"
                                                << "0x01 2, 0x54" << 6;
    QTest::newRow("a whole text with line breaks into an entry")
        << true << Edit::replace << 0 << 10 << "1\n2\r3"
        << "1 2 3" << 5;
}

// As QLineEdit offers them to screen readers, but each an undo step, where QLineEdit's start
// the history anew.
void LineFieldTest::accessibleEditsAreUndoSteps() {
    QFETCH(bool, oneLine);
    QFETCH(Edit, edit);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    const QString old = QStringLiteral("0x01, 0x54");
    field_->setText(old);
    field_->setInsertsAsOneLine(oneLine);
    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(field_)->editableTextInterface();
    QVERIFY(editable != nullptr);
    if (edit == Edit::insert)
        editable->insertText(from, text);
    else if (edit == Edit::remove)
        editable->deleteText(from, to);
    else
        editable->replaceText(from, to, text);
    QCOMPARE(field_->text(), expected);
    QCOMPARE(field_->cursorPosition(), cursor);
    // One undo must bring back the whole old text, also for a replacement, which removes and
    // inserts. The redo must lead to the same result without the accessibility interface.
    field_->undo();
    QCOMPARE(field_->text(), old);
    field_->redo();
    QCOMPARE(field_->text(), expected);
}

// The three questions of QAccessibleTextInterface: the piece an offset lies in, the one before
// that and the one after it.
enum class Piece { at, before, after };

// The columns start and end are the piece's offsets, with end behind its last character. Both are
// -1 where there is no such piece, which differs from an empty piece at the end of the text, such
// as 10 and 10 for a word there.
void LineFieldTest::accessiblePiecesOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<Piece>("piece");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const QString words = QStringLiteral("alpha beta");
    const auto word = QAccessible::WordBoundary;
    const auto character = QAccessible::CharBoundary;
    // Takes the cursor last, with 0 as its default, because only the row that asks at the cursor
    // needs it. The columns have it in second place, so the lambda also sorts the values.
    const auto add = [](const char* name, const QString& text, Piece piece, int offset,
                        QAccessible::TextBoundaryType type, const QString& expected, int start,
                        int end, int cursor = 0) {
        QTest::newRow(name) << text << cursor << piece << offset << type << expected << start
                            << end;
    };
    add("word at the start", words, Piece::at, 0, word, "alpha", 0, 5);
    add("word inside", words, Piece::at, 2, word, "alpha", 0, 5);
    add("blank between words", words, Piece::at, 5, word, " ", 5, 6);
    add("last word", words, Piece::at, 9, word, "beta", 6, 10);
    add("word at the end", words, Piece::at, 10, word, "", 10, 10);
    add("word at -1, the end", words, Piece::at, -1, word, "", 10, 10);
    // The offset -1 stands for the end of the text and -2 for the cursor. With the cursor at 3 the
    // answer is the word around it, 0 to 5.
    add("word at -2, the cursor", words, Piece::at, -2, word, "alpha", 0, 5, 3);
    add("word past the end", words, Piece::at, 11, word, "", -1, -1);
    add("word in no text", QString(), Piece::at, 0, word, "", -1, -1);
    add("character at the start", words, Piece::at, 0, character, "a", 0, 1);
    add("character at the end", words, Piece::at, 10, character, "", -1, -1);
    add("line", words, Piece::at, 10, QAccessible::LineBoundary, words, 0, 10);
    add("paragraph", words, Piece::at, 4, QAccessible::ParagraphBoundary, words, 0, 10);
    add("no boundary", words, Piece::at, 3, QAccessible::NoBoundary, words, 0, 10);
    add("sentence", "One. Two.", Piece::at, 1, QAccessible::SentenceBoundary, "One. ", 0, 5);
    add("sentence at the end", "One. Two.", Piece::at, 9, QAccessible::SentenceBoundary, "", 9, 9);
    add("word before the end", words, Piece::before, 10, word, "beta", 6, 10);
    add("word before a word", words, Piece::before, 7, word, " ", 5, 6);
    // Offset 5 is both the end of "alpha" and the start of the blank. What lies before it is the
    // whole word.
    add("word before where one ends", words, Piece::before, 5, word, "alpha", 0, 5);
    add("nothing before the start", words, Piece::before, 0, word, "", -1, -1);
    add("nothing before past the end", words, Piece::before, 11, word, "", -1, -1);
    add("character before the end", words, Piece::before, 10, character, "a", 9, 10);
    add("no line before", words, Piece::before, 10, QAccessible::LineBoundary, "", -1, -1);
    add("word after the first", words, Piece::after, 0, word, " ", 5, 6);
    add("nothing after the last word", words, Piece::after, 7, word, "", -1, -1);
    add("nothing after the end", words, Piece::after, 10, word, "", -1, -1);
    add("character after", words, Piece::after, 0, character, "l", 1, 2);
    add("no line after", words, Piece::after, 0, QAccessible::LineBoundary, "", -1, -1);
    const QString faces = QStringLiteral("\U0001F600\U0001F600");
    // Offset 1 is the second half of the first pair, and the answer still has to be the whole
    // character from 0 to 2.
    add("surrogate pair", faces, Piece::at, 1, character, QStringLiteral("\U0001F600"), 0, 2);
    add("surrogate pair after", faces, Piece::after, 0, character, QStringLiteral("\U0001F600"), 2,
        4);
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // Each flag has four code units, so offset 5 lies in the second one, 4 to 8.
    add("flag", flag.repeated(3), Piece::at, 5, character, flag, 4, 8);
    // A view of the text around the offset must not start inside a run of flags.
    add("flag deep in a long run", flag.repeated(200), Piece::at, 402, character, flag, 400, 404);
    // The answer comes from around the offset, and still at the end of a long text.
    const QString longText = QStringLiteral("word ").repeated(100'000);
    add("word at the end of a long text", longText, Piece::at, 500'000, word, "", 500'000, 500'000);
    add("word in a long text", longText, Piece::at, 250'002, word, "word", 250'000, 250'004);
    add("blank before the end of a long text", longText, Piece::before, 500'000, word, " ", 499'999,
        500'000);
    add("blank after a word of a long text", longText, Piece::after, 250'002, word, " ", 250'004,
        250'005);
    const QString oneWord = QStringLiteral("x").repeated(300'000);
    // A single word of 300000 characters, whose two ends both lie far from the offset that is
    // asked about.
    add("one long word", oneWord, Piece::at, 150'000, word, oneWord, 0, 300'000);
}

// Every offset has an answer, the end of the text included, where Qt's own never returns for a
// word: the test's time limit catches a hang.
void LineFieldTest::accessiblePiecesOfText() {
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(Piece, piece);
    QFETCH(int, offset);
    QFETCH(QAccessible::TextBoundaryType, type);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);
    field_->setText(text);
    field_->setCursorPosition(cursor);
    QAccessibleTextInterface* accessible =
        QAccessible::queryAccessibleInterface(field_)->textInterface();
    // No valid answer is -3, so a call that leaves the offsets alone is told from one that sets
    // them to -1 for "nothing there".
    int startOffset = -3;
    int endOffset = -3;
    const QString answer =
        piece == Piece::at ? accessible->textAtOffset(offset, type, &startOffset, &endOffset)
        : piece == Piece::before
            ? accessible->textBeforeOffset(offset, type, &startOffset, &endOffset)
            : accessible->textAfterOffset(offset, type, &startOffset, &endOffset);
    QCOMPARE(answer, expected);
    QCOMPARE(startOffset, start);
    QCOMPARE(endOffset, end);
}

} // namespace bitremap

// Expands to a main() that makes the QApplication and runs the slots. It stands outside the
// namespace, where main() has to be. The moc output is included after it because the class with
// Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(bitremap::LineFieldTest)

#include "line_field_test.moc"
