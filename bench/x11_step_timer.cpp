// SPDX-License-Identifier: MIT
// Times the steps of bench/x11_window_times.sh in the real program's window: each step sends
// its input through XTEST, as xdotool does, and ends once the program has answered four
// _NET_WM_PING round trips, which it answers from its main thread, between events (see
// kRoundTrips). Started once, before any timing, so that no start-up of a tool falls into a
// step. Reads one command a line and prints one line for each, with the seconds the step took:
//   click X Y         a left click at X, Y of the window's client area
//   key KEY...        keys by their X key symbol names, each held until the last is
//                     pressed, e.g. "key Control_L v"
//   ping              only the two round trips
//   transport         the clipboard's UTF8_STRING read by this client, as a paste reads it:
//                     prints the seconds and the bytes received
// Usage: x11_step_timer WINDOW_ID

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Qt answers a ping as soon as it reads it, in the same turn of its event loop that turns the
// step's input into events of its own; those are handled in the next turn, and the paint they
// ask for in the one after. Each answer starts the next ping, which Qt reads in a later turn, so
// the fourth answer comes after the paint; with two, a step's work was often left to the next.
constexpr int kRoundTrips = 4;

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "x11_step_timer: " << message << '\n';
    std::exit(1);
}

class StepTimer {
public:
    StepTimer(Display* display, Window window)
        : display_(display), window_(window), root_(DefaultRootWindow(display)),
          protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
          ping_(XInternAtom(display, "_NET_WM_PING", False)) {
        // The answers to pings go to the root window, for those who watch it or its children.
        XSelectInput(display_, root_, StructureNotifyMask | SubstructureNotifyMask);
        own_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, own_, PropertyChangeMask);
    }

    void Run(const std::string& command) {
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        const Clock::time_point start = Clock::now();
        if (verb == "click") {
            int x = 0, y = 0;
            words >> x >> y;
            Click(x, y);
        } else if (verb == "key") {
            std::vector<std::string> keys;
            for (std::string key; words >> key;)
                keys.push_back(key);
            Key(keys);
        } else if (verb == "transport") {
            const long bytes = Transport();
            std::printf("%.6f %ld\n", Seconds(start), bytes);
            std::fflush(stdout);
            return;
        } else if (verb != "ping") {
            Fail("unknown command: " + command);
        }
        for (int round = 0; round < kRoundTrips; ++round)
            Ping();
        std::printf("%.6f\n", Seconds(start));
        std::fflush(stdout);
    }

private:
    static double Seconds(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The server queues input from XTEST and delivers it before it takes the next request, but a
    // ping sent along would reach the program at once: a round trip first puts the input ahead.
    void Delivered() { XSync(display_, False); }

    void Click(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, root_, x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
        Delivered();
    }

    void Key(const std::vector<std::string>& names) {
        std::vector<KeyCode> codes;
        for (const std::string& name : names) {
            const KeySym symbol = XStringToKeysym(name.c_str());
            const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
            if (code == 0)
                Fail("no key for " + name);
            codes.push_back(code);
        }
        for (auto code = codes.begin(); code != codes.end(); ++code)
            XTestFakeKeyEvent(display_, *code, True, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(display_, *code, False, CurrentTime);
        Delivered();
    }

    void Ping() {
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = window_;
        ping.xclient.message_type = protocols_;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(ping_);
        ping.xclient.data.l[1] = ++pings_;
        ping.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(display_, window_, False, NoEventMask, &ping);
        XFlush(display_);
        for (XEvent event;;) {
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.window == root_ &&
                event.xclient.message_type == protocols_ &&
                static_cast<Atom>(event.xclient.data.l[0]) == ping_ &&
                event.xclient.data.l[1] == pings_)
                return;
        }
    }

    template <class Matches>
    XEvent WaitFor(Matches matches) {
        for (XEvent event;;) {
            XNextEvent(display_, &event);
            if (matches(event))
                return event;
        }
    }

    // Reads the property and deletes it, which tells an incremental sender to go on; the
    // number of bytes, or -1 when it announces an incremental transfer. Read in parts, since
    // the server counts a request's length in bytes in 32 bits.
    long TakeProperty(Atom property, Atom incremental) {
        constexpr long kLongsAtOnce = 1L << 24;
        long bytes = 0;
        for (unsigned long after = 1; after > 0;) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display_, own_, property, bytes / 4, kLongsAtOnce, False,
                               AnyPropertyType, &type, &format, &items, &after, &data);
            XFree(data);
            if (type == incremental) {
                bytes = -1;
                break;
            }
            bytes += static_cast<long>(items) * (format / 8);
        }
        XDeleteProperty(display_, own_, property);
        return bytes;
    }

    long Transport() {
        const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const Atom incremental = XInternAtom(display_, "INCR", False);
        const Atom property = XInternAtom(display_, "BITREMAP_TRANSPORT", False);
        XConvertSelection(display_, clipboard, utf8, property, own_, CurrentTime);
        XFlush(display_);
        const XEvent notified =
            WaitFor([](const XEvent& event) { return event.type == SelectionNotify; });
        if (notified.xselection.property == None)
            Fail("the clipboard has no UTF8_STRING");
        long bytes = TakeProperty(property, incremental);
        if (bytes >= 0)
            return bytes;
        bytes = 0;
        for (;;) {
            WaitFor([property](const XEvent& event) {
                return event.type == PropertyNotify && event.xproperty.atom == property &&
                       event.xproperty.state == PropertyNewValue;
            });
            const long piece = TakeProperty(property, incremental);
            if (piece == 0)
                return bytes;
            bytes += piece;
        }
    }

    Display* display_;
    Window window_;
    Window root_;
    Window own_ = 0;
    Atom protocols_;
    Atom ping_;
    long pings_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        Fail("usage: x11_step_timer WINDOW_ID");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        Fail("cannot open the display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        Fail("the X server has no XTEST");
    StepTimer timer(display, static_cast<Window>(std::strtoul(argv[1], nullptr, 0)));
    for (std::string command; std::getline(std::cin, command);) {
        if (!command.empty())
            timer.Run(command);
    }
    XCloseDisplay(display);
    return 0;
}
