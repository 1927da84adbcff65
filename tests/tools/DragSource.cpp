// A drag source for the real-window tests: a small window in the top-left corner that, when
// the mouse is pressed on it, drags the paths given as arguments, byte for byte, as a
// text/uri-list, the way a file manager does. It stays a moment after the drop, because the
// target fetches the data after the drop has ended, and until a list too large for one X
// request has been handed over in parts (INCR), as GTK's sources do: Qt's own drag source puts
// the whole list in one request, and the X server ends its connection for one above its
// maximum request length (16 MiB on Xvfb), so the target would get nothing.
//   drag_source PATH...         drags these paths;
//   drag_source --list FILE     drags the paths in FILE, one a line (more than a command line
//                               holds);
//   drag_source --list0 FILE    the same, each path ended by a NUL (names with line breaks);
//   drag_source --tell ...      also prints "dragging" once the drag has the pointer, and
//                               "target accepts" (or "refuses") whenever that changes, so that
//                               a driver can wait for them instead of for a while.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "tests/tools/XcbSelection.h"

namespace {

QByteArray UriOf(const QByteArray& path) {
  return "file://" + path.toPercentEncoding("/") + "\r\n";
}

QByteArray UriList(int count, char** arguments) {
  QByteArray list;
  const std::string option = count == 2 ? arguments[0] : "";
  if (option == "--list" || option == "--list0") {
    const char end = option == "--list0" ? '\0' : '\n';
    std::ifstream paths(arguments[1], std::ios::binary);
    for (std::string path; std::getline(paths, path, end);)
      list += UriOf(QByteArray::fromStdString(path));
    return list;
  }
  for (int i = 0; i < count; ++i) list += UriOf(arguments[i]);
  return list;
}

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Serves the drop's list in parts (the ICCCM's INCR) where it does not fit in one request; a
// smaller one is left to Qt.
class IncrementalServer : public QAbstractNativeEventFilter {
 public:
  explicit IncrementalServer(const QByteArray& uriList) : uriList_(uriList) {
    // On Qt's Wayland platform there is no X connection: Qt hands the data over there.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    connection_ = x11 ? x11->connection() : nullptr;
    if (!connection_) return;
    selection_ = InternAtom(connection_, "XdndSelection");
    incr_ = InternAtom(connection_, "INCR");
    target_ = InternAtom(connection_, "text/uri-list");
    // A ChangeProperty request is 24 bytes before its data.
    const qsizetype oneRequest = qsizetype(xcb_get_maximum_request_length(connection_)) * 4 - 24;
    inParts_ = uriList_.size() > oneRequest;
  }

  // Whether a hand-over is under way; one the requestor has not moved on for 5 s is given up.
  bool Busy() {
    std::erase_if(transfers_, [](const auto& entry) { return entry.second.idle.elapsed() > 5000; });
    return !transfers_.empty();
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (!inParts_ || type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST:
        return Start(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      case XCB_PROPERTY_NOTIFY:
        return Continue(*reinterpret_cast<xcb_property_notify_event_t*>(event));
      default:
        return false;
    }
  }

 private:
  struct Transfer {
    xcb_atom_t property = XCB_ATOM_NONE;
    qsizetype offset = 0;
    QElapsedTimer idle;
  };
  static constexpr qsizetype kPart = 1 << 20;

  bool Start(const xcb_selection_request_event_t& request) {
    if (request.selection != selection_ || request.target != target_) return false;
    const xcb_atom_t property = request.property ? request.property : request.target;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &mask);
    const uint32_t size = static_cast<uint32_t>(uriList_.size());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32,
                        1, &size);
    Transfer& transfer = transfers_[request.requestor];
    transfer.property = property;
    transfer.offset = 0;
    transfer.idle.start();
    NotifySelection(connection_, request, property);
    return true;
  }

  // Each part once the requestor has deleted the one before; an empty part ends.
  bool Continue(const xcb_property_notify_event_t& event) {
    const auto found = transfers_.find(event.window);
    if (found == transfers_.end()) return false;
    Transfer& transfer = found->second;
    if (event.atom != transfer.property || event.state != XCB_PROPERTY_DELETE) return true;
    const qsizetype part = std::min(kPart, uriList_.size() - transfer.offset);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, event.window, transfer.property,
                        target_, 8, static_cast<uint32_t>(part),
                        uriList_.constData() + transfer.offset);
    transfer.offset += part;
    transfer.idle.restart();
    if (part == 0) {
      const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(connection_, event.window, XCB_CW_EVENT_MASK, &none);
      transfers_.erase(found);
    }
    xcb_flush(connection_);
    return true;
  }

  const QByteArray& uriList_;
  xcb_connection_t* connection_;
  xcb_atom_t selection_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE, target_ = XCB_ATOM_NONE;
  bool inParts_ = false;
  std::map<xcb_window_t, Transfer> transfers_;
};

class Source : public QWidget {
 public:
  Source(QByteArray uriList, bool tell)
      : uriList_(std::move(uriList)), tell_(tell), server_(uriList_) {
    qApp->installNativeEventFilter(&server_);
    setWindowTitle("drag source");
    // Like a panel, it never takes the focus: the window it drops on stays active throughout, and
    // its end repaints nothing there.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setGeometry(0, 0, 120, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData("text/uri-list", uriList_);
    drag->setMimeData(data);
    if (tell_) {
      // Runs inside exec's loop, once the drag has grabbed the pointer.
      QTimer::singleShot(0, this, [] { Say("dragging"); });
      connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
        Say(action == Qt::IgnoreAction ? "target refuses" : "target accepts");
      });
    }
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("drop %s\n", action == Qt::CopyAction ? "accepted" : "refused");
    std::fflush(stdout);
    QTimer::singleShot(1500, this, &Source::QuitWhenServed);
  }

 private:
  void QuitWhenServed() {
    if (server_.Busy()) {
      QTimer::singleShot(100, this, &Source::QuitWhenServed);
    } else {
      QCoreApplication::quit();
    }
  }

  QByteArray uriList_;
  bool tell_;
  IncrementalServer server_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool tell = argc > 1 && std::string(argv[1]) == "--tell";
  Source source(UriList(argc - 1 - tell, argv + 1 + tell), tell);
  source.show();
  return app.exec();
}
