#include "platform/desktop/FixedSize.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <vector>

#include "platform/desktop/PixelAnswers.h"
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
// none: each time Qt writes one, it is taken out again and the fixed size asked for anew, and,
// under a window manager that rounds in its own pixels (WindowManagerRules.h), asked for once
// more, corrected by a pixel, where its answers show such a rounding (PixelAnswers.h).
class FixedSizeKeeper : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit FixedSizeKeeper(QWidget* window) : QObject(window), window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    unanswered_.setSingleShot(true);
    unanswered_.setInterval(kAnswerWaitMs);
    connect(&unanswered_, &QTimer::timeout, this, &FixedSizeKeeper::TakeSizeAsAnswer);
  }
  ~FixedSizeKeeper() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_->testAttribute(Qt::WA_WState_Created)) {
      return false;
    }
    const auto id = static_cast<xcb_window_t>(window_->winId());
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (change->atom == XCB_ATOM_WM_NORMAL_HINTS && change->state == XCB_PROPERTY_NEW_VALUE &&
            change->window == id) {
          TakeOutIncrement(x11::Connection(), id);
        }
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (configured->window == id && asked_ && rounds_) {
          TakeAnswer(x11::Connection(), id, *configured);
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  static std::optional<std::vector<uint32_t>> SizeHints(xcb_connection_t* connection,
                                                        xcb_window_t id) {
    auto hints = x11::Property(connection, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (!hints || hints->size() < kSizeHintsItems) return std::nullopt;
    return hints;
  }

  void TakeOutIncrement(xcb_connection_t* connection, xcb_window_t id) {
    auto hints = SizeHints(connection, id);
    if (!hints) return;
    const std::vector<uint32_t>& h = *hints;
    const bool fixed = (h[0] & kMinSizeFlag) && (h[0] & kMaxSizeFlag) &&
                       h[kMinWidth] == h[kMaxWidth] && h[kMinHeight] == h[kMaxHeight];
    if (!fixed || !(h[0] & kResizeIncrementFlag)) return;
    // Elsewhere an answer is taken as it comes: a window manager that takes new size hints in
    // its own time (mutter) can answer an ask by the hints before it.
    if (!asked_) rounds_ = x11::WindowManagerRounds(connection, x11::RootOf(connection, id));
    wanted_ = {static_cast<int>(h[kMinWidth]), static_cast<int>(h[kMinHeight])};
    AskFor(connection, id, std::move(*hints), answers_.Ask(wanted_));
  }

  // Fixes the size hints at `size`, without an increment, and asks for that size: the window
  // manager may have rounded the size by the increment already.
  void AskFor(xcb_connection_t* connection, xcb_window_t id, std::vector<uint32_t> h,
              PixelAnswers::Pixels size) {
    h[0] &= ~(kResizeIncrementFlag | kBaseSizeFlag);
    h[kWidthIncrement] = h[kHeightIncrement] = h[kBaseWidth] = h[kBaseHeight] = 0;
    h[kMinWidth] = h[kMaxWidth] = static_cast<uint32_t>(size.horizontal);
    h[kMinHeight] = h[kMaxHeight] = static_cast<uint32_t>(size.vertical);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<uint32_t>(h.size()), h.data());
    const uint32_t values[] = {h[kMinWidth], h[kMinHeight]};
    askSequence_ = xcb_configure_window(connection, id,
                                        XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values)
                       .sequence;
    asked_ = true;
    xcb_flush(connection);
    if (rounds_) unanswered_.start();
  }

  void TakeAnswer(xcb_connection_t* connection, xcb_window_t id,
                  const xcb_configure_notify_event_t& configured) {
    // An event carries the sequence number of the last of this connection's requests the
    // server had handled when it was made (its lower 16 bits): the window manager's answer to
    // the ask comes after the server handed the ask on to it.
    const bool toLatestAsk =
        static_cast<uint16_t>(configured.sequence - static_cast<uint16_t>(askSequence_)) < 0x8000;
    if (toLatestAsk) unanswered_.stop();
    Answered(connection, id, answers_.Answer({configured.width, configured.height}, toLatestAsk));
  }

  void Answered(xcb_connection_t* connection, xcb_window_t id,
                std::optional<PixelAnswers::Pixels> again) {
    if (!again) return;
    if (auto hints = SizeHints(connection, id)) AskFor(connection, id, std::move(*hints), *again);
  }

  // No ConfigureNotify came for the ask: a window manager that leaves a window at the size it
  // already has may send none (seen under KWin on XWayland at 150 %, now and then, with the
  // window a pixel taller than asked for good). The size the window has is then its answer,
  // where it is a pixel's rounding of the wanted one.
  void TakeSizeAsAnswer() {
    xcb_connection_t* connection = x11::Connection();
    if (!connection || !window_->testAttribute(Qt::WA_WState_Created)) return;
    const auto id = static_cast<xcb_window_t>(window_->winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry) return;
    const PixelAnswers::Pixels got{geometry->width, geometry->height};
    std::free(geometry);
    if (std::abs(got.horizontal - wanted_.horizontal) > 1 ||
        std::abs(got.vertical - wanted_.vertical) > 1) {
      return;
    }
    Answered(connection, id, answers_.Answer(got, /*toLatestAsk=*/true));
  }

  // How long an ask may go without an answer before the window's size is taken as one: KWin
  // answers within 11–43 ms.
  static constexpr int kAnswerWaitMs = 250;

  QWidget* window_;
  PixelAnswers answers_;
  PixelAnswers::Pixels wanted_;
  QTimer unanswered_;
  bool asked_ = false;
  bool rounds_ = false;
  unsigned int askSequence_ = 0;
};

}  // namespace

void KeepFixedSizeExact(QWidget* window) {
  if (x11::Connection()) new FixedSizeKeeper(window);
}
