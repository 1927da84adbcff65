#include "platform/desktop/ClipboardSaveAtExit.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include "platform/desktop/private/X11Properties.h"

namespace {

// Ends the wait when the manager's answer to our request reaches our window. Qt's own handling
// of the event would drop it.
class ManagerAnswerFilter : public QAbstractNativeEventFilter {
 public:
  ManagerAnswerFilter(xcb_window_t requestor, QEventLoop& wait)
      : requestor_(requestor), wait_(wait) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
    if (reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor != requestor_) {
      return false;
    }
    wait_.quit();
    return true;
  }

 private:
  xcb_window_t requestor_;
  QEventLoop& wait_;
};

}  // namespace

void SaveClipboardWithManager(std::chrono::milliseconds timeLimit) {
  xcb_connection_t* connection = x11::Connection();
  if (!connection || !QGuiApplication::clipboard()->ownsClipboard()) return;
  const xcb_atom_t manager = x11::Atom(connection, "CLIPBOARD_MANAGER");
  if (manager == XCB_ATOM_NONE || x11::SelectionOwner(connection, manager) == XCB_NONE) return;

  // The manager answers to a window of ours; a fresh one carries no SAVE_TARGETS property, so
  // the manager saves every target the clipboard offers.
  const xcb_window_t requestor = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, x11::DefaultRoot(connection), 0, 0,
                    1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_convert_selection(connection, requestor, manager, x11::Atom(connection, "SAVE_TARGETS"),
                        x11::Atom(connection, "_SUMVANE_SAVE_TARGETS"), XCB_CURRENT_TIME);
  xcb_flush(connection);

  // While waiting, the event loop runs Qt's answers to the manager's requests for the
  // clipboard's targets and data.
  QEventLoop wait;
  ManagerAnswerFilter filter(requestor, wait);
  QCoreApplication::instance()->installNativeEventFilter(&filter);
  QTimer::singleShot(timeLimit, &wait, &QEventLoop::quit);
  wait.exec();
  QCoreApplication::instance()->removeNativeEventFilter(&filter);
  xcb_destroy_window(connection, requestor);
  xcb_flush(connection);
}
