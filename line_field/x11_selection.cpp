// SPDX-License-Identifier: MIT
#include "line_field/internal/x11_selection.h"

#include "line_field/internal/utf8_pieces.h"
#include "line_field/text_with_room.h"

#include <QByteArrayView>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

// Last, since it defines macros that Qt's headers use as names.
#include <X11/Xlib.h>

namespace bitremap {
namespace {

using Clock = std::chrono::steady_clock;

// As long as QClipboard waits for a holder's answer.
constexpr std::chrono::milliseconds kAnswerTime{5000};
// A property is read in parts of this many 32-bit units: the server counts a reply's length in
// them, and one part holds what a holder sends at once.
constexpr uint32_t kUnitsAtOnce = 1U << 24;

// The most room a transfer takes ahead for what its holder announces: the announcement of an
// incremental one is the holder's word, and gigabytes announced and never sent must not take the
// memory they would need. Beyond it, the text grows as it comes.
constexpr uint32_t kMostRoomAhead = 1U << 28;

struct FreeWithC {
    void operator()(void* memory) const { std::free(memory); }
};
// What xcb hands over, which the C library frees.
template <class T>
using Owned = std::unique_ptr<T, FreeWithC>;

// The transfer of a selection to a window of its own on a connection of its own, so that the
// events of the transfer come here and not to Qt's event loop.
class Transfer {
public:
    explicit Transfer(const char* display) {
        int screenNumber = 0;
        connection_ = xcb_connect(display, &screenNumber);
        if (xcb_connection_has_error(connection_))
            return;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (; screens.rem > 0 && screenNumber > 0; --screenNumber)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return;
        window_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &events);
        property_ = Atom("BITREMAP_PASTE");
    }
    ~Transfer() { xcb_disconnect(connection_); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The text as QClipboard::text() makes it of the holder's UTF-8: of text/plain;charset=utf-8
    // as it comes, else of UTF8_STRING without a last zero byte. Nothing where QClipboard is to
    // be asked; an empty text where the holder stopped answering, as QClipboard gives then.
    std::optional<QString> Text(QClipboard::Mode mode) {
        if (window_ == 0)
            return std::nullopt;
        const xcb_atom_t selection =
            mode == QClipboard::Clipboard ? Atom("CLIPBOARD") : xcb_atom_t{XCB_ATOM_PRIMARY};
        const xcb_atom_t utf8Type = Atom("text/plain;charset=utf-8");
        const xcb_atom_t utf8String = Atom("UTF8_STRING");
        QByteArray targets;
        if (const Answer answer = Converted(selection, Atom("TARGETS"), targets);
            answer != Answer::put)
            return Unanswered(answer);
        const bool offersType = Offers(targets, utf8Type);
        if (!offersType && !Offers(targets, utf8String))
            return std::nullopt;
        QString text;
        if (const Answer answer =
                DecodedSelection(selection, offersType ? utf8Type : utf8String, text);
            answer != Answer::put)
            return Unanswered(answer);
        if (!offersType && text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }

private:
    // What the holder did with a request.
    enum class Answer { put, refused, silent };

    static std::optional<QString> Unanswered(Answer answer) {
        if (answer == Answer::refused)
            return std::nullopt;
        return QString();
    }

    xcb_atom_t Atom(const char* name) {
        const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    static bool Offers(const QByteArray& targets, xcb_atom_t target) {
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets.constData());
        return std::find(atoms, atoms + targets.size() / sizeof(xcb_atom_t), target) !=
               atoms + targets.size() / sizeof(xcb_atom_t);
    }

    // Asks the selection's holder for target into the property.
    Answer Convert(xcb_atom_t selection, xcb_atom_t target) {
        xcb_convert_selection(connection_, window_, selection, target, property_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        const Owned<xcb_generic_event_t> answer = WaitFor([this](const xcb_generic_event_t& event) {
            return (event.response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor ==
                       window_;
        });
        if (answer == nullptr)
            return Answer::silent;
        return reinterpret_cast<const xcb_selection_notify_event_t&>(*answer).property ==
                       XCB_ATOM_NONE
                   ? Answer::refused
                   : Answer::put;
    }

    // A small target whole, such as the list of targets.
    Answer Converted(xcb_atom_t selection, xcb_atom_t target, QByteArray& bytes) {
        if (const Answer answer = Convert(selection, target); answer != Answer::put)
            return answer;
        Owned<xcb_get_property_reply_t> first = Part(0);
        if (!first ||
            !TakeParts(std::move(first), [&bytes](QByteArrayView part) { bytes.append(part); }))
            return Answer::silent;
        return Answer::put;
    }

    // The text decoded as it comes, in one property or, from a holder that sends it in
    // increments, in one after another, each deleted once read, which asks for the next.
    Answer DecodedSelection(xcb_atom_t selection, xcb_atom_t target, QString& text) {
        if (const Answer answer = Convert(selection, target); answer != Answer::put)
            return answer;
        Owned<xcb_get_property_reply_t> first = Part(0);
        if (!first)
            return Answer::silent;
        const bool incremental = first->type == Atom("INCR");
        // An incremental transfer announces at least as many bytes as it sends.
        const uint32_t expected =
            incremental ? (xcb_get_property_value_length(first.get()) >= 4
                               ? *static_cast<const uint32_t*>(xcb_get_property_value(first.get()))
                               : 0)
                        : xcb_get_property_value_length(first.get()) + first->bytes_after;
        bool complete = true;
        text = TextWithRoomBefore(std::min(expected, kMostRoomAhead), [&](QString& room) {
            Utf8Pieces pieces(room);
            if (incremental)
                complete = DecodeIncrements(pieces);
            else
                complete = DecodeRest(pieces, std::move(first));
            pieces.Finish();
        });
        return complete ? Answer::put : Answer::silent;
    }

    // Hands the bytes of the property to take, a part at a time, from the first part, read
    // already, on; false if a later part cannot be read.
    template <class Take>
    bool TakeParts(Owned<xcb_get_property_reply_t> part, Take take) {
        for (uint32_t units = 0;;) {
            take(Bytes(*part));
            if (part->bytes_after == 0)
                return true;
            units += kUnitsAtOnce;
            part = Part(units);
            if (!part)
                return false;
        }
    }

    bool DecodeRest(Utf8Pieces& pieces, Owned<xcb_get_property_reply_t> part) {
        return TakeParts(std::move(part),
                         [&pieces](QByteArrayView bytes) { pieces.Append(bytes); });
    }

    bool DecodeIncrements(Utf8Pieces& pieces) {
        for (;;) {
            const Owned<xcb_generic_event_t> increment =
                WaitFor([this](const xcb_generic_event_t& event) {
                    if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto& notify =
                        reinterpret_cast<const xcb_property_notify_event_t&>(event);
                    return notify.window == window_ && notify.atom == property_ &&
                           notify.state == XCB_PROPERTY_NEW_VALUE;
                });
            if (!increment)
                return false;
            Owned<xcb_get_property_reply_t> part = Part(0);
            if (!part)
                return false;
            // An empty increment ends the transfer.
            if (xcb_get_property_value_length(part.get()) == 0)
                return true;
            if (!DecodeRest(pieces, std::move(part)))
                return false;
        }
    }

    // Part of the property from units on, which the server deletes once it has been read to its
    // end.
    Owned<xcb_get_property_reply_t> Part(uint32_t units) {
        return Owned<xcb_get_property_reply_t>(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 1, window_, property_,
                                                    XCB_GET_PROPERTY_TYPE_ANY, units, kUnitsAtOnce),
                                   nullptr));
    }

    static QByteArrayView Bytes(xcb_get_property_reply_t& part) {
        return {static_cast<const char*>(xcb_get_property_value(&part)),
                xcb_get_property_value_length(&part)};
    }

    // The first event that matches, the others dropped; nothing once the holder has not
    // answered for kAnswerTime or the connection is lost.
    template <class Matches>
    Owned<xcb_generic_event_t> WaitFor(Matches matches) {
        const Clock::time_point deadline = Clock::now() + kAnswerTime;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                Owned<xcb_generic_event_t> owned(event);
                if (matches(*owned))
                    return owned;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (xcb_connection_has_error(connection_) || left.count() <= 0)
                return nullptr;
            pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&socket, 1, static_cast<int>(left.count()) + 1);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

} // namespace

std::optional<QString> ForeignX11SelectionText(QClipboard::Mode mode) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr)
        return std::nullopt;
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection)
        return std::nullopt;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection())
        return std::nullopt;
    return Transfer(DisplayString(x11->display())).Text(mode);
}

} // namespace bitremap
