#include "WindowFrame.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "X11Properties.h"

namespace {

using x11::Atom;
using x11::Property;

// How long a window manager may take to answer a request for a frame's extents. One that
// answers does so within a few milliseconds; this bounds the wait for one that never does.
constexpr int kFrameRequestTimeoutMs = 200;
constexpr int kFramePollIntervalMs = 2;

std::optional<QMargins> ReadExtents(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t extents) {
  const auto values = Property(connection, window, extents, XCB_ATOM_CARDINAL);
  if (!values || values->size() != 4) return std::nullopt;
  // _NET_FRAME_EXTENTS: left, right, top, bottom.
  return QMargins(static_cast<int>((*values)[0]), static_cast<int>((*values)[2]),
                  static_cast<int>((*values)[1]), static_cast<int>((*values)[3]));
}

// Asks the window manager to set _NET_FRAME_EXTENTS on a window it does not manage yet, and
// waits for the answer. The old value is removed first, so that only a fresh answer counts.
std::optional<QMargins> RequestExtents(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_window_t window, xcb_atom_t extents) {
  xcb_delete_property(connection, window, extents);
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(connection);
  QElapsedTimer waited;
  waited.start();
  while (true) {
    if (auto answer = ReadExtents(connection, window, extents)) return answer;
    if (waited.elapsed() >= kFrameRequestTimeoutMs) return std::nullopt;
    QThread::msleep(kFramePollIntervalMs);
  }
}

}  // namespace

QMargins FrameExtents(QWidget* window) {
  xcb_connection_t* connection = x11::Connection();
  if (!connection) {
    // Not X11: only Qt knows of a frame there, one it draws itself (Wayland's client-side
    // decorations, the offscreen platform's stand-in), or none.
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = x11::RootOf(connection, id);
  if (root == XCB_WINDOW_NONE || !x11::WindowManagerCheck(connection, root)) return {};
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  // Not "visible": a window is that already while its show event runs, before it is mapped.
  const auto answer = window->testAttribute(Qt::WA_Mapped)
                          ? ReadExtents(connection, id, extents)
                          : RequestExtents(connection, root, id, extents);
  // The window manager counts device pixels; Qt's geometry is in device-independent ones.
  const QMargins device = answer.value_or(QMargins());
  const qreal ratio = window->devicePixelRatioF();
  return QMargins(qRound(device.left() / ratio), qRound(device.top() / ratio),
                  qRound(device.right() / ratio), qRound(device.bottom() / ratio));
}

QRect FrameGeometry(QWidget* window) {
  return window->geometry().marginsAdded(FrameExtents(window));
}

void MoveFrameTo(QWidget* window, QPoint frameTopLeft) {
  const QMargins frame = FrameExtents(window);
  // The client area's position: Qt passes it on as such (static gravity), whether or not it
  // knows the frame yet.
  window->setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), window->size()));
}
