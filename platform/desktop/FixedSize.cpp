#include "platform/desktop/FixedSize.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <vector>

#include "platform/desktop/private/X11Properties.h"

namespace {

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 items, the flags first; the ones touched here.
constexpr std::size_t kSizeHintsItems = 18;
constexpr uint32_t kMinSizeFlag = 1u << 4;
constexpr uint32_t kMaxSizeFlag = 1u << 5;
constexpr uint32_t kResizeIncrementFlag = 1u << 6;
constexpr uint32_t kBaseSizeFlag = 1u << 8;
constexpr std::size_t kMinWidth = 5, kMinHeight = 6, kMaxWidth = 7, kMaxHeight = 8;
constexpr std::size_t kWidthIncrement = 9, kHeightIncrement = 10, kBaseWidth = 15, kBaseHeight = 16;

// Where Qt scales, it gives every window a resize increment of one device-independent pixel in
// device pixels, rounded: 2×2 at 150 %, with a base of −2. A window manager then allows only
// even sizes, and rounds an odd fixed size (KWin down, mutter up). A fixed-size window needs
// none: each time Qt writes one, it is taken out again and the fixed size asked for anew.
class FixedSizeKeeper : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit FixedSizeKeeper(QWidget* window) : QObject(window), window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~FixedSizeKeeper() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_->testAttribute(Qt::WA_WState_Created)) {
      return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (change->atom != XCB_ATOM_WM_NORMAL_HINTS || change->state != XCB_PROPERTY_NEW_VALUE ||
        change->window != static_cast<xcb_window_t>(window_->winId())) {
      return false;
    }
    TakeOutIncrement(x11::Connection(), change->window);
    return false;
  }

 private:
  static void TakeOutIncrement(xcb_connection_t* connection, xcb_window_t id) {
    auto hints = x11::Property(connection, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (!hints || hints->size() < kSizeHintsItems) return;
    std::vector<uint32_t>& h = *hints;
    const bool fixed = (h[0] & kMinSizeFlag) && (h[0] & kMaxSizeFlag) &&
                       h[kMinWidth] == h[kMaxWidth] && h[kMinHeight] == h[kMaxHeight];
    if (!fixed || !(h[0] & kResizeIncrementFlag)) return;
    h[0] &= ~(kResizeIncrementFlag | kBaseSizeFlag);
    h[kWidthIncrement] = h[kHeightIncrement] = h[kBaseWidth] = h[kBaseHeight] = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<uint32_t>(h.size()), h.data());
    // The window manager may have rounded the size by the increment already.
    const uint32_t size[] = {h[kMinWidth], h[kMinHeight]};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
  }

  QWidget* window_;
};

}  // namespace

void KeepFixedSizeExact(QWidget* window) {
  if (x11::Connection()) new FixedSizeKeeper(window);
}
