// Closes a program's window as a user's click on its close button would, without a window
// manager: waits for a top-level window with the given title on the X display, then sends
// it the WM_DELETE_WINDOW close request. The Windows smoke run (scripts/windows) closes the
// editor under Wine with it.
//
//   close_window TITLE [SECONDS]
//
// Exit status: 0 the request was sent; 1 no such window appeared in SECONDS (10 by default),
// with the titles seen; 2 wrong usage or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The window's title as UTF-8: _NET_WM_NAME where it is set, else WM_NAME.
std::optional<std::string> Title(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                           &left, &data) == Success &&
        data != nullptr) {
        std::string title(reinterpret_cast<const char*>(data), count);
        XFree(data);
        if (type == utf8) return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return std::nullopt;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool AcceptsDeleteWindow(Display* display, Window window, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
    bool accepts = false;
    for (int i = 0; i < count; ++i)
        accepts = accepts || protocols[i] == deleteWindow;
    XFree(protocols);
    return accepts;
}

// The root's children, then theirs: a program's top-level windows, wherever the X server put
// them without a window manager.
std::vector<Window> Candidates(Display* display) {
    std::vector<Window> found;
    std::vector<Window> pending{DefaultRootWindow(display)};
    for (int depth = 0; depth < 2 && !pending.empty(); ++depth) {
        std::vector<Window> next;
        for (const Window parent : pending) {
            Window root = 0, parentOfParent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) continue;
            for (unsigned int i = 0; i < count; ++i) {
                found.push_back(children[i]);
                next.push_back(children[i]);
            }
            if (children != nullptr) XFree(children);
        }
        pending = next;
    }
    return found;
}

void SendDeleteWindow(Display* display, Window window, Atom deleteWindow) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: close_window TITLE [SECONDS]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "close_window: cannot open the display '%s'\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    std::set<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        for (const Window window : Candidates(display)) {
            const std::optional<std::string> title = Title(display, window);
            if (!title || !Viewable(display, window)) continue;
            seen.insert(*title);
            if (*title != wanted || !AcceptsDeleteWindow(display, window, deleteWindow)) continue;
            std::printf("close_window: asking '%s' (0x%lx) to close\n", title->c_str(), window);
            SendDeleteWindow(display, window, deleteWindow);
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    std::fprintf(stderr, "close_window: no window titled '%s' in %d s; seen:", wanted.c_str(),
                 seconds);
    for (const std::string& title : seen)
        std::fprintf(stderr, " '%s'", title.c_str());
    std::fprintf(stderr, "\n");
    XCloseDisplay(display);
    return 1;
}
