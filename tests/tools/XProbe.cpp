// Watches the real program from outside, as its X server sees it (benchmarks and real sessions):
//   x_probe damage WINDOW X Y W H   prints "damage NS" (CLOCK_REALTIME) each time something is
//                                   painted inside that rectangle of WINDOW's client area;
//   x_probe ping WINDOW MS [COUNT]  sends WINDOW a _NET_WM_PING every MS milliseconds and prints
//                                   "ping US" with each answer's round trip: the program answers
//                                   from its event loop, so this is how late that loop runs;
//                                   with COUNT, it ends after that many (exit code 0);
//   x_probe maps [WINDOW]           prints "map NS WINDOW" (CLOCK_REALTIME) each time a window
//                                   is mapped: a top-level window (also one created meanwhile,
//                                   or WINDOW, inside a window manager's frame), or a frame;
//                                   and "request NS WINDOW" for each _NET_REQUEST_FRAME_EXTENTS
//                                   a client sends (such requests go to the root window);
//   x_probe wm                      asks the window manager for the frame extents of a window
//                                   that is never mapped (_NET_REQUEST_FRAME_EXTENTS): exit code
//                                   0 once it answers, a round trip through its event loop; 1 if
//                                   it does not within a second;
//   x_probe popup                   prints the id of a popup (a menu) on the screen (exit code
//                                   0), or nothing (exit code 1);
//   x_probe release BUTTON          prints "ready", waits for a line on its input, then releases
//                                   BUTTON (as a user's hand would, through XTEST) and prints
//                                   "released NS" (CLOCK_REALTIME) from just before: a start for
//                                   timing a drop that does not count a program's start-up.
// damage and maps run until killed, as ping does without COUNT. WINDOW is a decimal or
// 0x-hexadecimal X window id.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long NowNs(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Waits up to `ms` for X events; returns whether any are queued.
bool WaitForEvents(Display* display, int ms) {
  if (XPending(display)) return true;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  return poll(&fd, 1, ms) > 0 && XPending(display);
}

// Tells the caller that every event asked for is now selected.
void SayReady(Display* display) {
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
}

// Windows come and go while they are watched: one gone before it could be watched is no error.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

int WatchDamage(Display* display, Window window, int x, int y, int w, int h) {
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    std::fprintf(stderr, "x_probe: the X server has no DAMAGE extension\n");
    return 1;
  }
  XDamageCreate(display, window, XDamageReportRawRectangles);
  SayReady(display);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != eventBase + XDamageNotify) continue;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    const XRectangle& a = damage.area;
    if (a.x < x + w && a.x + a.width > x && a.y < y + h && a.y + a.height > y) {
      std::printf("damage %lld\n", NowNs(CLOCK_REALTIME));
      std::fflush(stdout);
    }
  }
}

int Ping(Display* display, Window window, int intervalMs, long count) {
  const Window root = DefaultRootWindow(display);
  // Answers go to the root window, sent with SubstructureRedirect and one of the notify masks:
  // Qt's with StructureNotify, GTK's with SubstructureNotify. Redirection is the window
  // manager's alone, so both notify masks are selected.
  XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  SayReady(display);
  for (long serial = 1;; ++serial) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ping);
    request.xclient.data.l[1] = serial;
    request.xclient.data.l[2] = static_cast<long>(window);
    const long long sent = NowNs(CLOCK_MONOTONIC);
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);
    // An answer that takes longer than a second is reported as such and the next one is sent.
    bool answered = false;
    while (!answered) {
      const int leftMs = 1000 - static_cast<int>((NowNs(CLOCK_MONOTONIC) - sent) / 1000000);
      if (leftMs <= 0 || !WaitForEvents(display, leftMs)) break;
      XEvent event;
      XNextEvent(display, &event);
      answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                 static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                 event.xclient.data.l[1] == serial;
    }
    std::printf("ping %lld\n", (NowNs(CLOCK_MONOTONIC) - sent) / 1000);
    std::fflush(stdout);
    if (serial == count) break;
    const long long next = sent + intervalMs * 1000000LL;
    const timespec at{static_cast<time_t>(next / 1000000000LL),
                      static_cast<long>(next % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  return 0;
}

int AskWindowManager(Display* display) {
  const Window root = DefaultRootWindow(display);
  const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const long long sent = NowNs(CLOCK_MONOTONIC);
  for (;;) {
    const int leftMs = 1000 - static_cast<int>((NowNs(CLOCK_MONOTONIC) - sent) / 1000000);
    if (leftMs <= 0 || !WaitForEvents(display, leftMs)) return 1;
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == extents) return 0;
  }
}

// A popup (a menu, say) is an override-redirect window on the root that names the window it
// belongs to (WM_TRANSIENT_FOR), as Qt's do; a tooltip, which says so in its type, is none.
int FindPopup(Display* display) {
  XSetErrorHandler(IgnoreError);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom tooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 1;
  Window popup = None;
  for (unsigned i = 0; i < count && popup == None; ++i) {
    XWindowAttributes attributes;
    Window owner = None;
    if (!XGetWindowAttributes(display, children[i], &attributes) || !attributes.override_redirect ||
        attributes.map_state != IsViewable || !XGetTransientForHint(display, children[i], &owner) ||
        owner == None)
      continue;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool isTooltip = false;
    if (XGetWindowProperty(display, children[i], type, 0, 8, False, XA_ATOM, &actualType, &format,
                           &items, &after, &data) == Success &&
        data && format == 32) {
      const auto* types = reinterpret_cast<const Atom*>(data);
      for (unsigned long k = 0; k < items; ++k) isTooltip = isTooltip || types[k] == tooltip;
    }
    if (data) XFree(data);
    if (!isTooltip) popup = children[i];
  }
  if (children) XFree(children);
  if (popup == None) return 1;
  std::printf("0x%lx\n", popup);
  return 0;
}

int WatchMaps(Display* display, Window window) {
  XSetErrorHandler(IgnoreError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  // A window manager may map a client inside its frame well before it maps the frame (KWin waits
  // for the client's first painting): the client's own map is watched too.
  if (window != None) XSelectInput(display, window, StructureNotifyMask);
  const Atom frameRequest = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  SayReady(display);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == frameRequest) {
      std::printf("request %lld 0x%lx\n", NowNs(CLOCK_REALTIME), event.xclient.window);
      std::fflush(stdout);
      continue;
    }
    if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
      XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
      continue;
    }
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    std::printf("map %lld 0x%lx\n", NowNs(CLOCK_REALTIME), event.xmap.window);
    std::fflush(stdout);
  }
}

int ReleaseButton(Display* display, unsigned button) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    std::fprintf(stderr, "x_probe: the X server has no XTEST extension\n");
    return 1;
  }
  SayReady(display);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 1;
  const long long released = NowNs(CLOCK_REALTIME);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
  std::printf("released %lld\n", released);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool damage = argc == 7 && std::strcmp(argv[1], "damage") == 0;
  const bool ping = (argc == 4 || argc == 5) && std::strcmp(argv[1], "ping") == 0;
  const bool wm = argc == 2 && std::strcmp(argv[1], "wm") == 0;
  const bool popup = argc == 2 && std::strcmp(argv[1], "popup") == 0;
  const bool maps = (argc == 2 || argc == 3) && std::strcmp(argv[1], "maps") == 0;
  const bool release = argc == 3 && std::strcmp(argv[1], "release") == 0;
  if (!damage && !ping && !maps && !wm && !popup && !release) {
    std::fprintf(stderr,
                 "usage: x_probe damage WINDOW X Y W H | x_probe ping WINDOW MS [COUNT] | "
                 "x_probe maps [WINDOW] | x_probe wm | x_probe popup | x_probe release BUTTON\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x_probe: cannot open the display\n");
    return 1;
  }
  if (wm) return AskWindowManager(display);
  if (popup) return FindPopup(display);
  if (release) return ReleaseButton(display, std::strtoul(argv[2], nullptr, 0));
  if (maps) return WatchMaps(display, argc == 3 ? std::strtoul(argv[2], nullptr, 0) : None);
  const Window window = std::strtoul(argv[2], nullptr, 0);
  if (damage) {
    return WatchDamage(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6]));
  }
  return Ping(display, window, std::atoi(argv[3]), argc == 5 ? std::atol(argv[4]) : 0);
}
