// A drag source for the real-window tests: a small window in the top-left corner that, when
// the mouse is pressed on it, drags the paths given as arguments, byte for byte, as a
// text/uri-list, the way a file manager does. It stays a moment after the drop, because the
// target fetches the data after the drop has ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

QByteArray UriList(int count, char** paths) {
  QByteArray list;
  for (int i = 0; i < count; ++i) {
    list += "file://" + QByteArray(paths[i]).toPercentEncoding("/") + "\r\n";
  }
  return list;
}

class Source : public QWidget {
 public:
  explicit Source(QByteArray uriList) : uriList_(std::move(uriList)) {
    setWindowTitle("drag source");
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
