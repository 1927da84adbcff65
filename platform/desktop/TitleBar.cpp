#include "TitleBar.h"

#include <QWidget>
#include <string>

#include "WindowManagerRules.h"
#include "X11Properties.h"

void OfferOnlyClose(QWidget* window) {
  xcb_connection_t* connection = x11::Connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const WindowManagerRule* rule =
      WindowManagerRuleFor(x11::WindowManagerName(connection, x11::RootOf(connection, id)));
  if (!rule || rule->closeOnlyType.empty()) return;
  const xcb_atom_t type = x11::Atom(connection, std::string(rule->closeOnlyType).c_str());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                      x11::Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  xcb_flush(connection);
}
