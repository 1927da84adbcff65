// The frame a window manager draws around a top-level window. Qt learns a frame's size only after
// the window's first showing, too late to place the window by its frame then; so a window's
// positions are made those of its frame (ICCCM's NorthWest gravity), which every window manager
// tried places exactly, and the frame's size is asked of the window manager only for centring.
// On X11 with an EWMH window manager; with no window manager a window has no frame. On other
// platforms (Wayland, where a client cannot place its windows anyway, or offscreen) the frame is
// the one Qt knows of.
#pragma once

class QWidget;

// Makes every position given to `window` later the top-left corner of its frame. Call it before
// the window's native window exists: X11 fixes a window's gravity when it is created.
void PlaceByFrame(QWidget* window);

// Puts the top-left corner of `window`'s frame at the bottom-left corner of `above`'s frame
// (a shown window), to the device pixel, on whichever monitor that corner is. `window` must be
// placed by its frame (PlaceByFrame).
void PlaceFrameBelow(QWidget* window, QWidget* above);

// Puts a window not created yet on the primary monitor, so that it takes that monitor's scale.
void StartOnPrimaryScreen(QWidget* window);

// Centres `window`'s frame on the whole primary monitor (panels included), before its first
// showing. Where the window manager tells the frame only after the map, the window is centred
// as if it had none, and centred again once, as soon as the frame is known. `window` must be placed
// by its frame (PlaceByFrame).
void CentreFrameOnScreen(QWidget* window);
