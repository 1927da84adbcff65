// Title-bar functions for window managers that draw more than a window's hints allow. Qt's
// window flags become the Motif hints, which xfwm4 and KWin follow; openbox draws minimise and
// maximise buttons on every normal, dialog and utility window whatever the hints say.
#pragma once

class QWidget;

// Makes `window` offer its close button only, also under openbox, where it becomes a toolbar
// window: the one kind openbox gives a close button alone, with neither minimise nor full
// screen. Elsewhere (another window manager, none, or not X11) it changes nothing. Call it
// after the window's flags are final and before it is shown.
void OfferOnlyClose(QWidget* window);
