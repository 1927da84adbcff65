#include "TitleBar.h"

#include <QWidget>

#include "X11Properties.h"

void OfferOnlyClose(QWidget* window) {
  xcb_connection_t* connection = x11::Connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  if (x11::WindowManagerName(connection, x11::RootOf(connection, id)) != "Openbox") return;
  const xcb_atom_t toolbar = x11::Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                      x11::Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &toolbar);
  xcb_flush(connection);
}
