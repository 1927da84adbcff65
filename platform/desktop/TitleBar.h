// Title-bar functions for window managers that draw more than a window's hints allow. Qt's
// window flags become the Motif hints, which xfwm4 and mutter follow; openbox and KWin offer
// minimise on normal windows whatever the hints say (WindowManagerRules.cpp).
#pragma once

class QWidget;

// Makes `window` offer its close button only, also where the window manager needs another
// window type for that: a toolbar window under openbox, a utility window under KWin, each of
// which keeps staying on top. Elsewhere (another window manager, none, or not X11) it changes
// nothing. Call it after the window's flags are final and before its native window exists.
void OfferOnlyClose(QWidget* window);
