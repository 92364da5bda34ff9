// xwatch.cpp -- xwatch: a native X client that watches the screen of the X server in DISPLAY for
// top-level windows of given programs, for the Windows end-to-end runs under Wine, where a
// silent installer must show nothing. Built by lib.sh with the machine's compiler:
//   c++ -std=c++17 -O2 -o xwatch xwatch.cpp -lX11
//
// usage: xwatch [-c CLASS]... [-t TITLE]...
// A window counts when its WM_CLASS name or class equals a CLASS (case-insensitive; Wine sets
// both to the program's file name, "setup.exe") or its title contains a TITLE; with neither
// option every window counts. Lines on standard output, one an event, times in milliseconds
// since the start:
//   ready                                       watching; started programs are seen from here
//   map MS 0xID CLASS pid=PID WxH+X+Y TITLE     a counted window was mapped
//   unmap MS 0xID shown=MS                      ... and taken off the screen again
//   still MS 0xID shown=MS                      ... was still on the screen at the end
//   end MS
// It ends on SIGTERM or SIGINT (printing the "still" and "end" lines) or when the X server goes.
//
// The server reports every map as an event, so a window shown for a millisecond is seen too,
// which a poll of the window tree every tenth of a second would miss. The owner's properties
// are taken as they are set, so a window that is gone before its map is handled still has its
// name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <strings.h>
#include <sys/select.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

// A window can go between its event and the request for its properties; the error that such a
// request gets is expected and left alone.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Owner {
    std::string name, cls, title;
    long pid = 0;
};

struct Tracked {
    Owner owner;
    long long mappedAt = -1;  // when a counted map was reported, else -1
};

struct Watch {
    Display* display = nullptr;
    Window root = 0;
    Atom netWmName = 0, netWmPid = 0, utf8 = 0;
    std::vector<std::string> classes, titles;
    std::map<Window, Tracked> windows;
    long long start = 0;
};

// The property as text, or empty when the window has none (or is gone).
std::string TextProperty(Watch& w, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(w.display, window, property, 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

// Refreshes what is known of the window's owner; a property that cannot be read now keeps the
// value it had.
void ReadOwner(Watch& w, Window window, Owner& owner) {
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(w.display, window, &hint)) {
        if (hint.res_name != nullptr) {
            owner.name = hint.res_name;
            XFree(hint.res_name);
        }
        if (hint.res_class != nullptr) {
            owner.cls = hint.res_class;
            XFree(hint.res_class);
        }
    }
    std::string title = TextProperty(w, window, w.netWmName, w.utf8);
    if (title.empty()) title = TextProperty(w, window, XA_WM_NAME, XA_STRING);
    if (!title.empty()) owner.title = title;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(w.display, window, w.netWmPid, 0, 1, False, XA_CARDINAL, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1) owner.pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
}

bool Counts(const Watch& w, const Owner& owner) {
    if (w.classes.empty() && w.titles.empty()) return true;
    for (const std::string& c : w.classes)
        if (strcasecmp(c.c_str(), owner.name.c_str()) == 0 ||
            strcasecmp(c.c_str(), owner.cls.c_str()) == 0)
            return true;
    for (const std::string& t : w.titles)
        if (owner.title.find(t) != std::string::npos) return true;
    return false;
}

// Starts following a child of the root: its property changes come as events from now on.
Tracked& Follow(Watch& w, Window window) {
    auto found = w.windows.find(window);
    if (found != w.windows.end()) return found->second;
    XSelectInput(w.display, window, PropertyChangeMask);
    Tracked& tracked = w.windows[window];
    ReadOwner(w, window, tracked.owner);
    return tracked;
}

void ReportMap(Watch& w, Window window, Tracked& tracked) {
    ReadOwner(w, window, tracked.owner);
    if (!Counts(w, tracked.owner) || tracked.mappedAt >= 0) return;
    tracked.mappedAt = NowMs();
    XWindowAttributes a;
    int width = 0, height = 0, x = 0, y = 0;
    if (XGetWindowAttributes(w.display, window, &a)) {
        width = a.width;
        height = a.height;
        x = a.x;
        y = a.y;
    }
    const Owner& o = tracked.owner;
    printf("map %lld 0x%lx %s pid=%ld %dx%d+%d+%d %s\n", tracked.mappedAt - w.start, window,
           o.name.empty() ? "?" : o.name.c_str(), o.pid, width, height, x, y, o.title.c_str());
    fflush(stdout);
}

void ReportUnmap(Watch& w, Window window, Tracked& tracked, const char* word) {
    if (tracked.mappedAt < 0) return;
    long long now = NowMs();
    printf("%s %lld 0x%lx shown=%lld\n", word, now - w.start, window, now - tracked.mappedAt);
    fflush(stdout);
    tracked.mappedAt = -1;
}

void Handle(Watch& w, const XEvent& e) {
    switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == w.root) Follow(w, e.xcreatewindow.window);
            break;
        case PropertyNotify: {
            auto found = w.windows.find(e.xproperty.window);
            if (found != w.windows.end() && e.xproperty.state == PropertyNewValue)
                ReadOwner(w, e.xproperty.window, found->second.owner);
            break;
        }
        case MapNotify:
            if (e.xmap.event == w.root) ReportMap(w, e.xmap.window, Follow(w, e.xmap.window));
            break;
        case UnmapNotify:
            if (e.xunmap.event == w.root) {
                auto found = w.windows.find(e.xunmap.window);
                if (found != w.windows.end())
                    ReportUnmap(w, e.xunmap.window, found->second, "unmap");
            }
            break;
        case DestroyNotify:
            if (e.xdestroywindow.event == w.root) {
                auto found = w.windows.find(e.xdestroywindow.window);
                if (found != w.windows.end()) {
                    ReportUnmap(w, e.xdestroywindow.window, found->second, "unmap");
                    w.windows.erase(found);
                }
            }
            break;
        default:
            break;
    }
}

int Usage() {
    fputs("usage: xwatch [-c CLASS]... [-t TITLE]...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Watch w;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && strcmp(argv[i], "-c") == 0) {
            w.classes.push_back(argv[++i]);
        } else if (i + 1 < argc && strcmp(argv[i], "-t") == 0) {
            w.titles.push_back(argv[++i]);
        } else {
            return Usage();
        }
    }
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr) {
        fputs("xwatch: cannot open the display\n", stderr);
        return 1;
    }
    XSetErrorHandler(IgnoreError);
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    w.start = NowMs();
    w.root = DefaultRootWindow(w.display);
    w.netWmName = XInternAtom(w.display, "_NET_WM_NAME", False);
    w.netWmPid = XInternAtom(w.display, "_NET_WM_PID", False);
    w.utf8 = XInternAtom(w.display, "UTF8_STRING", False);

    // Events first, then the windows already there, so that none falls between the two.
    XSelectInput(w.display, w.root, SubstructureNotifyMask);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(w.display, w.root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Tracked& tracked = Follow(w, children[i]);
            XWindowAttributes a;
            if (XGetWindowAttributes(w.display, children[i], &a) && a.map_state != IsUnmapped)
                ReportMap(w, children[i], tracked);
        }
        XFree(children);
    }
    XSync(w.display, False);
    puts("ready");
    fflush(stdout);

    int connection = ConnectionNumber(w.display);
    while (!gStop) {
        while (!gStop && XPending(w.display) > 0) {
            XEvent event;
            XNextEvent(w.display, &event);
            Handle(w, event);
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(connection, &readable);
        // A signal ends the wait early; a server that went away ends the watch inside Xlib,
        // whose next read fails and exits.
        timeval wait = {0, 100 * 1000};
        select(connection + 1, &readable, nullptr, nullptr, &wait);
    }
    // The events the server sent before the signal still count.
    XSync(w.display, False);
    while (XPending(w.display) > 0) {
        XEvent event;
        XNextEvent(w.display, &event);
        Handle(w, event);
    }
    for (auto& entry : w.windows) ReportUnmap(w, entry.first, entry.second, "still");
    printf("end %lld\n", NowMs() - w.start);
    fflush(stdout);
    XCloseDisplay(w.display);
    return 0;
}
