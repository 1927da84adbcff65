#include "platform/qt/DropFiles.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <cstring>

#include "platform/urilist/UriList.h"

struct DropHandle {
  std::vector<std::string> paths;
};

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

bool OffersUriList(const QMimeData* data) {
  return data && data->hasFormat(kUriList);
}

std::vector<std::string> LocalPaths(const QMimeData* data) {
  if (!OffersUriList(data)) return {};
  return LocalPathsFromUriList(data->data(kUriList).toStdString());
}

void AcceptAsCopy(QDropEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Watches the window and each of its children: an editable line edit would otherwise take a
// file drag and insert the URL as text.
class DropFilter : public QObject {
 public:
  static constexpr const char* kName = "sumvane_drop_filter";
  explicit DropFilter(QWidget* window) : QObject(window), window_(window) { setObjectName(kName); }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
        // Decided from the offered types alone: reading the list here would fetch it from the
        // source, which for a large drop is seconds of a frozen window, and again at the drop.
        // A list without local files is refused at the drop.
        takesDrag_ = OffersUriList(static_cast<QDragEnterEvent*>(event)->mimeData());
        [[fallthrough]];
      case QEvent::DragMove:
        if (!takesDrag_) return false;
        AcceptAsCopy(static_cast<QDragMoveEvent*>(event));
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths = LocalPaths(drop->mimeData());
        if (paths.empty()) return false;
        AcceptAsCopy(drop);
        TMessage message;
        message.Msg = WM_DROPFILES;
        message.Drop = MakeDropHandle(std::move(paths));
        TMessageEvent sent(message);
        QCoreApplication::sendEvent(window_, &sent);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QWidget* window_;
  bool takesDrag_ = false;  // the drag now over one of the watched widgets offers a uri-list
};

}  // namespace

QEvent::Type TMessageEvent::Kind() {
  static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
  return kind;
}

void DragAcceptFiles(QWidget* window, bool accept) {
  // Found by name: the filter has no meta-object of its own for findChild to tell it apart.
  QObject* existing = window->findChild<QObject*>(DropFilter::kName, Qt::FindDirectChildrenOnly);
  if (!accept) {
    delete existing;
    window->setAcceptDrops(false);
    return;
  }
  if (existing) return;
  auto* filter = new DropFilter(window);
  window->setAcceptDrops(true);
  window->installEventFilter(filter);
  for (QWidget* child : window->findChildren<QWidget*>()) {
    child->installEventFilter(filter);
  }
}

HDROP MakeDropHandle(std::vector<std::string> paths) {
  return new DropHandle{std::move(paths)};
}

unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFF) return static_cast<unsigned>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const std::string& path = drop->paths[index];
  if (!buffer || size == 0) return static_cast<unsigned>(path.size());
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), copied);
  buffer[copied] = '\0';
  return static_cast<unsigned>(copied);
}

void DragFinish(HDROP drop) {
  delete drop;
}
