// A drag source for the real-window tests: a small window in the top-left corner that, when
// the mouse is pressed on it, drags the paths given as arguments, byte for byte, as a
// text/uri-list, the way a file manager does. It stays a moment after the drop, because the
// target fetches the data after the drop has ended.
//   drag_source PATH...         drags these paths;
//   drag_source --list FILE     drags the paths in FILE, one a line (more than a command line
//                               holds);
//   drag_source --list0 FILE    the same, each path ended by a NUL (names with line breaks).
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

class Source : public QWidget {
 public:
  explicit Source(QByteArray uriList) : uriList_(std::move(uriList)) {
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
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("drop %s\n", action == Qt::CopyAction ? "accepted" : "refused");
    std::fflush(stdout);
    QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
  }

 private:
  QByteArray uriList_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Source source(UriList(argc - 1, argv + 1));
  source.show();
  return app.exec();
}
