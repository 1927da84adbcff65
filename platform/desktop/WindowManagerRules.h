// What each window manager the program has been tried under needs of it, in one table with the
// measurement each row rests on (WindowManagerRules.cpp). A window manager not in the table gets
// Qt's defaults and is asked what it supports.
#pragma once

#include <string_view>

struct WindowManagerRule {
  // The name the window manager gives itself (_NET_WM_NAME of its check window).
  std::string_view name;
  // The window type (an _NET_WM_WINDOW_TYPE_* atom) that gives a window its close button alone,
  // where the window's Motif hints do not; empty where they do.
  std::string_view closeOnlyType;
  // Whether that type is the one Qt writes for its Qt::Tool flag (_NET_WM_WINDOW_TYPE_UTILITY),
  // and so is given through the flag: Qt writes it whenever it creates the native window, which
  // it does anew on showing under KWin (a type written by hand would be lost there).
  bool closeOnlyByQtTool;
  // Whether it tells a window's frame before the window is first mapped, when asked with
  // _NET_REQUEST_FRAME_EXTENTS. One that does not is not asked: nothing would answer.
  bool tellsFrameBeforeMap;
  // Whether the frame is measured from the window manager's frame window (the window's ancestor
  // that is a child of the root) rather than from _NET_FRAME_EXTENTS, once the window is framed.
  bool frameFromFrameWindow;
  // Whether on XWayland it rounds X11 windows' sizes and places in its own pixels (X11 programs
  // scaling themselves), so that what is asked for can come out a pixel off; the program then
  // asks again from its answers (PixelAnswers.h). Elsewhere the answers are taken as they come.
  bool roundsOnXWayland;
};

// The row for the window manager named `name`, or nullptr for one the table does not know.
const WindowManagerRule* WindowManagerRuleFor(std::string_view name);
