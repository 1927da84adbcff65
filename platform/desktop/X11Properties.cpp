#include "platform/desktop/private/X11Properties.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>

#include "platform/desktop/WindowManagerRules.h"

namespace x11 {

namespace {

QNativeInterface::QX11Application* QtX11() {
  return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

}  // namespace

xcb_connection_t* Connection() {
  auto* x11 = QtX11();
  return x11 ? x11->connection() : nullptr;
}

::Display* XlibDisplay() {
  auto* x11 = QtX11();
  return x11 ? x11->display() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::vector<uint32_t>> Property(xcb_connection_t* connection, xcb_window_t window,
                                              xcb_atom_t property, xcb_atom_t type,
                                              uint32_t maxItems) {
  ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, maxItems), nullptr));
  if (!reply || reply->format != 32 || reply->type != type) return std::nullopt;
  const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

xcb_window_t DefaultRoot(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  ReplyPtr<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

std::optional<xcb_window_t> WindowManagerCheck(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  const auto named = Property(connection, root, check, XCB_ATOM_WINDOW);
  if (!named || named->empty()) return std::nullopt;
  // A window manager that died leaves the root's property behind, naming a window that is gone.
  const auto self = Property(connection, named->front(), check, XCB_ATOM_WINDOW);
  if (!self || self->empty() || self->front() != named->front()) return std::nullopt;
  return named->front();
}

bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, const char* name) {
  if (!WindowManagerCheck(connection, root)) return false;
  // Window managers list a hundred atoms or so.
  const auto supported =
      Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
  if (!supported) return false;
  const xcb_atom_t wanted = Atom(connection, name);
  for (uint32_t atom : *supported) {
    if (atom == wanted) return true;
  }
  return false;
}

bool OnXWayland() {
  // XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ...; Debian 12's (22.1) has no
  // XWAYLAND extension yet (23.1 brought it).
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
  }
  return false;
}

bool WindowManagerRounds(xcb_connection_t* connection, xcb_window_t root) {
  const WindowManagerRule* rule = WindowManagerRuleFor(WindowManagerName(connection, root));
  return rule && rule->roundsOnXWayland && OnXWayland();
}

xcb_window_t SelectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
  ReplyPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr));
  return reply ? reply->owner : xcb_window_t{XCB_NONE};
}

std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root) {
  const auto check = WindowManagerCheck(connection, root);
  if (!check) return {};
  ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, *check, Atom(connection, "_NET_WM_NAME"),
                       Atom(connection, "UTF8_STRING"), 0, 64),
      nullptr));
  if (!reply || reply->format != 8) return {};
  const auto* name = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(name, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace x11
