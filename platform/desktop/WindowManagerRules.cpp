#include "platform/desktop/WindowManagerRules.h"

#include <array>

namespace {

// Measured headless (Xvfb, 1024×768 and 1280×800, Qt 6.4 on Debian 12; KWin also as
// kwin_wayland --virtual with XWayland), with the comparison window's title-bar functions read
// from _NET_WM_ALLOWED_ACTIONS and the frames from _NET_FRAME_EXTENTS and the frame windows.
constexpr std::array kRules{
    // Openbox 3.6 draws minimise and maximise on normal, dialog and utility windows whatever the
    // Motif hints say, and keeps MINIMIZE in their allowed actions; a toolbar window has the
    // close button alone and stays on top. Answers the frame request at once.
    WindowManagerRule{"Openbox", "_NET_WM_WINDOW_TYPE_TOOLBAR", false, true, false, false},
    // xfwm4 4.18 follows the Motif hints. Answers the frame request at once.
    WindowManagerRule{"Xfwm4", "", false, true, false, false},
    // KWin 5.27 ignores the Motif hints' minimise function: only window types other than normal
    // and dialog lose minimise. A utility window has close alone and stays on top. KWin does
    // not list _NET_REQUEST_FRAME_EXTENTS in _NET_SUPPORTED and never answers it (a window that
    // asked waited its whole time-out, 200 ms, on every showing); it sets _NET_FRAME_EXTENTS
    // 11–43 ms after the map. On XWayland, in Plasma's Wayland session with X11 programs scaling
    // themselves (kwinrc [Xwayland] Scale), it gives those extents in its logical pixels while the
    // X geometry is in X pixels: a title bar of 37 where it draws 56 at 150 %, 46 at 125 %, 74
    // at 200 %. Its frame window is the frame it draws, there and on X11 (measured on both, and
    // on the Wayland session's screenshots). There too it gives a fixed-size window a pixel more
    // height at 150 % and puts a frame a pixel higher than asked at 125 % now and then.
    WindowManagerRule{"KWin", "_NET_WM_WINDOW_TYPE_UTILITY", true, false, true, true},
    // mutter 43, alone and as GNOME Shell 43, follows the Motif hints (a utility window would
    // get a taller title bar and no taskbar entry there). Answers the frame request in about
    // 4 ms. Its frame window holds invisible borders besides the frame (1 px on each side here).
    WindowManagerRule{"Mutter", "", false, true, false, false},
    WindowManagerRule{"GNOME Shell", "", false, true, false, false},
};

}  // namespace

const WindowManagerRule* WindowManagerRuleFor(std::string_view name) {
  for (const WindowManagerRule& rule : kRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}
