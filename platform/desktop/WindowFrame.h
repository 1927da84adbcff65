// The frame a window manager draws around a top-level window, asked of the window manager
// itself: Qt learns a frame's size only after the window's first showing, too late to place the
// window by its frame then. On X11 with an EWMH window manager. On X11 with no window manager a
// window has no frame, and its frame is its client area; on other platforms (Wayland, where a
// client cannot place its windows anyway, or offscreen) the frame is the one Qt knows of.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// The frame's width on each side of the client area of `window`, a top-level widget. For a
// window not mapped yet, the window manager is asked first (_NET_REQUEST_FRAME_EXTENTS) and given
// a moment to answer; no answer counts as no frame.
QMargins FrameExtents(QWidget* window);

// The outer rectangle of `window`, frame included, in screen coordinates.
QRect FrameGeometry(QWidget* window);

// Puts the top-left corner of `window`'s frame at `frameTopLeft`, shown or not.
void MoveFrameTo(QWidget* window, QPoint frameTopLeft);
