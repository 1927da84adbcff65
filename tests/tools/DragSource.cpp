// A drag source for the real-window tests: a small window in the top-left corner that, when
// the mouse is pressed on it, drags the paths given as arguments, byte for byte, as a
// text/uri-list, the way a file manager does. It stays a moment after the drop, because the
// target fetches the data after the drop has ended.
//   drag_source PATH...         drags these paths;
//   drag_source --list FILE     drags the paths in FILE, one a line (more than a command line
//                               holds);
//   drag_source --list0 FILE    the same, each path ended by a NUL (names with line breaks);
//   drag_source --tell ...      also prints "dragging" once the drag has the pointer, and
//                               "target accepts" (or "refuses") whenever that changes, so that
//                               a driver can wait for them instead of for a while.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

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

class Source : public QWidget {
 public:
  Source(QByteArray uriList, bool tell) : uriList_(std::move(uriList)), tell_(tell) {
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
    QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
  }

 private:
  QByteArray uriList_;
  bool tell_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool tell = argc > 1 && std::string(argv[1]) == "--tell";
  Source source(UriList(argc - 1 - tell, argv + 1 + tell), tell);
  source.show();
  return app.exec();
}
