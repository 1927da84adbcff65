// Small helpers over Qt's own X11 connection for the units that talk to the window manager
// directly (the frame, the title bar, the window's legacy name, the clipboard saved at exit).
// Internal to platform_desktop: tests/structure/private_headers.sh keeps it there.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib's display, as Qt's and Xlib's own headers declare it.
typedef struct _XDisplay Display;

namespace x11 {

// Owns a reply of xcb, which the caller frees with free().
struct FreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// Qt's connection, or nullptr when the program does not run on X11.
xcb_connection_t* Connection();

// Qt's Xlib display, or nullptr when the program does not run on X11.
::Display* XlibDisplay();

xcb_atom_t Atom(xcb_connection_t* connection, const char* name);

// The 32-bit items of a window's property of the given type (at most `maxItems` of them), or
// nothing when it is not set.
std::optional<std::vector<uint32_t>> Property(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type,
                                              uint32_t maxItems = 64);

// The root window of Qt's default screen.
xcb_window_t DefaultRoot(xcb_connection_t* connection);

// The root window of the screen `window` is on.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window);

// The running EWMH window manager's check window, or nothing with no window manager (the root
// names a check window that names itself).
std::optional<xcb_window_t> WindowManagerCheck(xcb_connection_t* connection, xcb_window_t root);

// Whether the running window manager lists the atom `name` in _NET_SUPPORTED.
bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, const char* name);

// Whether the X server is XWayland (a Wayland compositor's), by Qt's screens.
bool OnXWayland();

// Whether the running window manager rounds sizes and places in its own pixels here, so that
// they are asked for again from its answers (WindowManagerRules.h: on XWayland, KWin).
bool WindowManagerRounds(xcb_connection_t* connection, xcb_window_t root);

// The owner of a selection, or XCB_NONE.
xcb_window_t SelectionOwner(xcb_connection_t* connection, xcb_atom_t selection);

// The name the window manager gives itself ("Openbox", "Xfwm4", "KWin", "Mutter", "GNOME Shell"),
// or "".
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root);

}  // namespace x11
