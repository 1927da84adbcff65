#include "platform/desktop/WindowManagerRules.h"

#include <array>

namespace {

// Measured headless (Xvfb, 1024×768 and 1280×800, Qt 6.4 on Debian 12), with the comparison
// window's title-bar functions read from _NET_WM_ALLOWED_ACTIONS and the frames from
// _NET_FRAME_EXTENTS.
constexpr std::array kRules{
    // Openbox 3.6 draws minimise and maximise on normal, dialog and utility windows whatever the
    // Motif hints say, and keeps MINIMIZE in their allowed actions; a toolbar window has the
    // close button alone and stays on top. Answers the frame request at once.
    WindowManagerRule{"Openbox", "_NET_WM_WINDOW_TYPE_TOOLBAR", false, true},
    // xfwm4 4.18 follows the Motif hints. Answers the frame request at once.
    WindowManagerRule{"Xfwm4", "", false, true},
    // KWin 5.27 ignores the Motif hints' minimise function: only window types other than normal
    // and dialog lose minimise. A utility window has close alone and stays on top. KWin does
    // not list _NET_REQUEST_FRAME_EXTENTS in _NET_SUPPORTED and never answers it (a window that
    // asked waited its whole time-out, 200 ms, on every showing); it sets _NET_FRAME_EXTENTS
    // 11–43 ms after the map.
    WindowManagerRule{"KWin", "_NET_WM_WINDOW_TYPE_UTILITY", true, false},
    // mutter 43, alone and as GNOME Shell 43, follows the Motif hints (a utility window would
    // get a taller title bar and no taskbar entry there). Answers the frame request in about
    // 4 ms.
    WindowManagerRule{"Mutter", "", false, true},
    WindowManagerRule{"GNOME Shell", "", false, true},
};

}  // namespace

const WindowManagerRule* WindowManagerRuleFor(std::string_view name) {
  for (const WindowManagerRule& rule : kRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}
