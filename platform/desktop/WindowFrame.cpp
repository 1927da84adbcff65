#include "platform/desktop/WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "platform/desktop/PixelAnswers.h"
#include "platform/desktop/WindowManagerRules.h"
#include "platform/desktop/private/X11Properties.h"

namespace {

using x11::Atom;
using x11::Property;

// How long a window manager that tells frames before the map may take to answer. Those tried
// answer within a few milliseconds (mutter about 4); this bounds the wait for one that does not.
constexpr int kFrameRequestTimeoutMs = 200;
// Polled at the pace of the quickest answer seen (xfwm4 within 2 ms, openbox at once), so the
// window waits at most that much longer than the window manager takes.
constexpr int kFramePollIntervalMs = 2;
// How long after its first showing a window is centred again once its frame becomes known. KWin
// sets the frame 11–43 ms after the map (a busy machine may take some hundred more); a frame set
// much later than this would move a window the user may already be working in.
constexpr int kLateFrameLimitMs = 2000;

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

const WindowManagerRule* RuleFor(xcb_connection_t* connection, xcb_window_t root) {
  return WindowManagerRuleFor(x11::WindowManagerName(connection, root));
}

bool TellsFrameBeforeMap(xcb_connection_t* connection, xcb_window_t root) {
  if (const WindowManagerRule* rule = RuleFor(connection, root)) return rule->tellsFrameBeforeMap;
  return x11::WindowManagerSupports(connection, root, "_NET_REQUEST_FRAME_EXTENTS");
}

// The client area in device pixels, in root coordinates, as the X server has it.
QRect DeviceClientGeometry(xcb_connection_t* connection, xcb_window_t id) {
  x11::ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
  if (!geometry) return {};
  x11::ReplyPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
  if (!origin) return {};
  return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The frame as the window manager's frame window has it: that window (the ancestor of `id` that
// is a child of the root), border included, less the client area. Nothing before the window
// manager has reparented the window.
std::optional<QMargins> FrameWindowMargins(xcb_connection_t* connection, xcb_window_t id) {
  xcb_window_t top = id;
  while (true) {
    x11::ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
    top = tree->parent;
  }
  if (top == id) return std::nullopt;
  x11::ReplyPtr<xcb_get_geometry_reply_t> frame(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, top), nullptr));
  if (!frame) return std::nullopt;
  const int border = frame->border_width;
  const QRect outer(frame->x, frame->y, frame->width + 2 * border, frame->height + 2 * border);
  const QRect client = DeviceClientGeometry(connection, id);
  return QMargins(client.left() - outer.left(), client.top() - outer.top(),
                  outer.right() - client.right(), outer.bottom() - client.bottom());
}

// The frame of a window the window manager has framed, where it tells it: from its frame window
// where _NET_FRAME_EXTENTS is known to be wrong (WindowManagerRules.cpp), else that property.
std::optional<QMargins> FramedExtents(xcb_connection_t* connection, xcb_window_t root,
                                      xcb_window_t id, xcb_atom_t extents) {
  const WindowManagerRule* rule = RuleFor(connection, root);
  if (rule && rule->frameFromFrameWindow) {
    if (auto margins = FrameWindowMargins(connection, id)) return margins;
  }
  return ReadExtents(connection, id, extents);
}

// Not X11: only Qt knows of a frame there, one it draws itself (Wayland's client-side
// decorations, the offscreen platform's stand-in), or none. The outer rectangle in screen
// coordinates.
QRect QtFrameGeometry(QWidget* window) {
  return window->geometry().marginsAdded(
      window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins());
}

// The frame's width on each side of the client area in device pixels, where known: for a mapped
// window, the frame the window manager drew (FramedExtents); for a window not mapped yet, the
// answer of a window manager
// that tells frames before the map (WindowManagerRules.cpp), asked and given a moment to answer.
// Nothing where the window manager tells it only after the map.
std::optional<QMargins> KnownDeviceExtents(xcb_connection_t* connection, QWidget* window) {
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = x11::RootOf(connection, id);
  if (root == XCB_WINDOW_NONE || !x11::WindowManagerCheck(connection, root)) return QMargins();
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  // Not "visible": a window is that already while its show event runs, before it is mapped.
  if (window->testAttribute(Qt::WA_Mapped)) return FramedExtents(connection, root, id, extents);
  if (TellsFrameBeforeMap(connection, root)) return RequestExtents(connection, root, id, extents);
  return std::nullopt;
}

QRect DeviceClientGeometry(xcb_connection_t* connection, QWidget* window) {
  return DeviceClientGeometry(connection, static_cast<xcb_window_t>(window->winId()));
}

// A monitor in device pixels. Qt 6.4 scales a screen's size but not its origin: at 150 % a
// 2560×1440 monitor at device x 1920 is 1707×960+1920+0 to Qt (measured with Xorg's RandR
// outputs), so a device point P on it is O + (P − O) / f in Qt's coordinates, not P / f.
QRect DeviceGeometry(const QScreen* screen) {
  const QRect logical = screen->geometry();
  return QRect(logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
}

QPoint LogicalFromDevice(const QScreen* screen, QPoint device) {
  const QPoint origin = screen->geometry().topLeft();
  const QPointF scaled = QPointF(device - origin) / screen->devicePixelRatio();
  return origin + QPoint(qRound(scaled.x()), qRound(scaled.y()));
}

// The monitor that holds a device point, or none.
QScreen* ScreenAt(QPoint device) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (DeviceGeometry(screen).contains(device)) return screen;
  }
  return nullptr;
}

// Whether Qt's coordinates are the device's on every monitor.
bool Unscaled() {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->devicePixelRatio() != 1.0) return false;
  }
  return true;
}

// Asks for the latest frame position the program gave a window once more, a pixel off, where
// the window manager's answers show that it rounds that position away (PixelAnswers.h). Its
// answers are the frame's places after the window's configure events, the frame as the window
// manager drew it.
class FramePositionKeeper : public QObject, public QAbstractNativeEventFilter {
 public:
  static FramePositionKeeper* Of(QWidget* window) {
    // Found by its name: without a meta-object of its own, a cast to it would take any child.
    QObject* keeper = window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    return keeper ? static_cast<FramePositionKeeper*>(keeper) : new FramePositionKeeper(window);
  }
  ~FramePositionKeeper() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  // Asks for the frame's top-left corner at `frameTopLeft`, in device pixels.
  void AskFor(xcb_connection_t* connection, QPoint frameTopLeft) {
    // Another place, perhaps another rounding: nothing learnt for the last one holds for it.
    answers_ = PixelAnswers();
    id_ = static_cast<xcb_window_t>(window_->winId());
    Send(connection, answers_.Ask({frameTopLeft.x(), frameTopLeft.y()}));
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (!asked_ || type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
    const auto& configured = *reinterpret_cast<xcb_configure_notify_event_t*>(event);
    if (configured.window != id_) return false;
    xcb_connection_t* connection = x11::Connection();
    const std::optional<QMargins> margins =
        FramedExtents(connection, x11::RootOf(connection, id_), id_, extents_);
    // Not framed yet: where the window is says nothing of where its frame will be.
    if (!margins) return false;
    const QPoint frame =
        DeviceClientGeometry(connection, id_).topLeft() - QPoint(margins->left(), margins->top());
    // Its sequence number is that of the last of this connection's requests the server had
    // handled when it was made (the lower 16 bits): an answer to the ask comes after it.
    const bool toLatestAsk =
        static_cast<uint16_t>(configured.sequence - static_cast<uint16_t>(askSequence_)) < 0x8000;
    if (auto again = answers_.Answer({frame.x(), frame.y()}, toLatestAsk)) {
      Send(connection, *again);
    }
    return false;
  }

 private:
  explicit FramePositionKeeper(QWidget* window)
      : QObject(window), window_(window), extents_(Atom(x11::Connection(), "_NET_FRAME_EXTENTS")) {
    setObjectName(kName);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  static constexpr const char* kName = "sumvane-frame-position-keeper";

  // With NorthWest gravity, a window's position is its frame's.
  void Send(xcb_connection_t* connection, PixelAnswers::Pixels frameTopLeft) {
    const uint32_t position[] = {static_cast<uint32_t>(frameTopLeft.horizontal),
                                 static_cast<uint32_t>(frameTopLeft.vertical)};
    askSequence_ =
        xcb_configure_window(connection, id_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position)
            .sequence;
    asked_ = true;
    xcb_flush(connection);
  }

  QWidget* window_;
  const xcb_atom_t extents_;
  xcb_window_t id_ = XCB_WINDOW_NONE;
  PixelAnswers answers_;
  bool asked_ = false;
  unsigned int askSequence_ = 0;
};

// Puts the frame's top-left corner at `frameTopLeft`, in device pixels, on the monitor that holds
// that point (`fallback` where none does: below the lowest monitor, say). Given to Qt as the
// frame's position, which keeps the window's NorthWest gravity: Qt 6.4 sets a window's gravity
// anew when it maps the window, from whether its position was last given as the frame's. Where
// Qt scales, its device-independent pixels cannot say every device position, and it converts
// them by the monitor it thinks the window is on; the X server then gets the exact position
// besides, once the window is mapped (Qt repeats its own while it maps), and under a window
// manager that rounds in its own pixels, once more, a pixel off, where it rounds the position
// away (FramePositionKeeper).
void MoveDeviceFrameTo(xcb_connection_t* connection, QWidget* window, QPoint frameTopLeft,
                       QScreen* fallback) {
  QScreen* screen = ScreenAt(frameTopLeft);
  if (!screen) screen = fallback ? fallback : window->screen();
  // On the monitor it goes to, so that Qt takes that monitor's scale for the window's size.
  if (screen && window->screen() != screen) {
    window->setScreen(screen);
    // The native window keeps its device size from the old monitor's scale until Qt resizes
    // it, which it would do while showing the window, after the frame position below, which a
    // resize makes the client area's again. So it is resized now, before that position.
    window->windowHandle()->resize(window->size());
  }
  const QPoint logical = screen ? LogicalFromDevice(screen, frameTopLeft) : frameTopLeft;
  // The widget's and the native window's geometry must agree when the window is shown: where
  // they differ, Qt resizes the native window, and a resize makes the position the client
  // area's again. After the frame position, both hold it as if it were the client's, until the
  // window manager's answer tells the real one.
  window->setGeometry(QRect(logical, window->size()));
  window->setAttribute(Qt::WA_Moved, false);
  window->windowHandle()->setFramePosition(logical);
  if (Unscaled()) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  auto exact = [connection, window, id, frameTopLeft] {
    if (x11::WindowManagerRounds(connection, x11::RootOf(connection, id))) {
      FramePositionKeeper::Of(window)->AskFor(connection, frameTopLeft);
      return;
    }
    const uint32_t position[] = {static_cast<uint32_t>(frameTopLeft.x()),
                                 static_cast<uint32_t>(frameTopLeft.y())};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    xcb_flush(connection);
  };
  if (window->testAttribute(Qt::WA_Mapped)) {
    exact();
  } else {
    QTimer::singleShot(0, window, exact);
  }
}

// Centres the frame, in device pixels, by the given extents (none: as if it had no frame).
// Checks the screen itself: the late call comes up to kLateFrameLimitMs after the first one.
void CentreFrame(xcb_connection_t* connection, QWidget* window, std::optional<QMargins> extents) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // A window still on another monitor gets the primary's scale when it moves there (below).
  const QSize client = window->screen() == screen
                           ? DeviceClientGeometry(connection, window).size()
                           : (QSizeF(window->size()) * screen->devicePixelRatio()).toSize();
  const QRect frame = QRect(QPoint(), client).marginsAdded(extents.value_or(QMargins()));
  const QRect device = DeviceGeometry(screen);
  MoveDeviceFrameTo(connection, window,
                    device.topLeft() + QPoint((device.width() - frame.width()) / 2,
                                              (device.height() - frame.height()) / 2),
                    screen);
}

// Centres a window once more when the window manager first sets its frame after the map.
class LateFrameWatcher : public QObject, public QAbstractNativeEventFilter {
 public:
  LateFrameWatcher(QWidget* window, xcb_window_t id, xcb_atom_t extents)
      : QObject(window), window_(window), id_(id), extents_(extents) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    QTimer::singleShot(kLateFrameLimitMs, this, &QObject::deleteLater);
  }
  ~LateFrameWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (done_ || type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (change->window != id_ || change->atom != extents_ ||
        change->state != XCB_PROPERTY_NEW_VALUE) {
      return false;
    }
    done_ = true;
    // The frame that arrived, read now: asked for again, a window not mapped yet would wait for
    // an answer once more.
    xcb_connection_t* connection = x11::Connection();
    const std::optional<QMargins> extents =
        FramedExtents(connection, x11::RootOf(connection, id_), id_, extents_);
    // After Qt has seen the change too; never from inside its event dispatch.
    QTimer::singleShot(0, this, [this, extents] {
      if (window_ && extents) CentreFrame(x11::Connection(), window_, extents);
      deleteLater();
    });
    return false;
  }

 private:
  QPointer<QWidget> window_;
  xcb_window_t id_;
  xcb_atom_t extents_;
  bool done_ = false;
};

}  // namespace

void PlaceByFrame(QWidget* window) {
  // Qt gives a window NorthWest gravity when it is first positioned before it exists natively.
  Q_ASSERT(!window->testAttribute(Qt::WA_WState_Created));
  window->move(window->pos());
  // Not "moved" for Qt: a moved window's client position is given to the window system again
  // when it is shown, which would make its position the client area's once more.
  window->setAttribute(Qt::WA_Moved, false);
}

void PlaceFrameBelow(QWidget* window, QWidget* above) {
  xcb_connection_t* connection = x11::Connection();
  if (!connection) {
    const QRect frame = QtFrameGeometry(above);
    window->move(frame.left(), frame.top() + frame.height());
    return;
  }
  const QRect frame = DeviceClientGeometry(connection, above)
                          .marginsAdded(KnownDeviceExtents(connection, above).value_or(QMargins()));
  // Below the lowest monitor it stays on the monitor of the frame's lower edge.
  QScreen* aboveScreen = ScreenAt(frame.bottomLeft());
  MoveDeviceFrameTo(connection, window, QPoint(frame.left(), frame.top() + frame.height()),
                    aboveScreen ? aboveScreen : above->screen());
}

void StartOnPrimaryScreen(QWidget* window) {
  Q_ASSERT(!window->testAttribute(Qt::WA_WState_Created));
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  // Qt takes a new window's monitor, and with it its scale, from its position.
  window->setScreen(primary);
  window->move(primary->geometry().topLeft());
  window->setAttribute(Qt::WA_Moved, false);  // as PlaceByFrame leaves it
}

void CentreFrameOnScreen(QWidget* window) {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  xcb_connection_t* connection = x11::Connection();
  if (!connection) {
    QRect frame = QtFrameGeometry(window);
    frame.moveCenter(primary->geometry().center());
    window->move(frame.topLeft());
    return;
  }
  const std::optional<QMargins> extents = KnownDeviceExtents(connection, window);
  CentreFrame(connection, window, extents);
  if (extents || window->testAttribute(Qt::WA_Mapped)) return;
  new LateFrameWatcher(window, static_cast<xcb_window_t>(window->winId()),
                       Atom(connection, "_NET_FRAME_EXTENTS"));
}
