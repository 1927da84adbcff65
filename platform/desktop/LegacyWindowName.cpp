#include "platform/desktop/LegacyWindowName.h"

#include <QByteArray>
#include <QWidget>

#include "platform/desktop/private/X11Properties.h"

// After Qt's headers: Xlib defines macros (Bool, Status, None) that Qt's own names would meet.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

void WriteLegacyWindowName(QWidget* window) {
  Display* display = x11::XlibDisplay();
  if (!display) return;
  QByteArray title = window->windowTitle().toUtf8();
  char* list[] = {title.data()};
  XTextProperty name{};
  // From Qt's UTF-8, in the form the locale's Xlib writes compound text (zh_CN.GBK: GBK's
  // extended segment), which tools reading WM_NAME in the same locale decode; GB2312 and the
  // like are read in UTF-8 locales too.
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) != Success) return;
  XSetWMName(display, static_cast<Window>(window->winId()), &name);
  XFree(name.value);
  XFlush(display);
}
