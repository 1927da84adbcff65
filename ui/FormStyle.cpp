#include "ui/FormStyle.h"

#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QTimer>

#include "platform/desktop/FixedSize.h"
#include "platform/desktop/WindowFrame.h"

namespace {

// The windows were laid out for a Song face at 12 px: Latin letters 6 px wide, Han characters
// 12 px, a 12 px line, so that "MD5值1：" fills its 48 px label exactly. Without "宋体" fontconfig
// answers a proportional sans (DejaVu Sans, 59 px for that caption, 14 px lines) and the
// captions are clipped. AR PL SungtiL GB is a Song face with those metrics.
const char* const kSongFamily = "宋体";
const char* const kSongSubstitute = "AR PL SungtiL GB";

void SubstituteSongFace() {
  const QString song = QString::fromUtf8(kSongFamily);
  if (!QFont::substitutes(song).contains(SongSubstituteFamily())) {
    QFont::insertSubstitution(song, SongSubstituteFamily());
  }
}

constexpr Qt::WindowStates kNotForFixedWindows = Qt::WindowFullScreen | Qt::WindowMaximized;

// A fixed-size window is never full screen or maximised, even where the window manager offers
// it (xfwm4 lists full screen for every window): such a state is undone at once.
class NormalStateKeeper : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::WindowStateChange &&
        (window->windowState() & kNotForFixedWindows)) {
      QTimer::singleShot(0, window, [window] {
        window->setWindowState(window->windowState() & ~kNotForFixedWindows);
      });
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QString SongSubstituteFamily() {
  return QString::fromUtf8(kSongSubstitute);
}

void ApplyFixedToolWindowStyle(QWidget* form, Qt::WindowFlags titleBarButtons) {
  SubstituteSongFace();
  QFont font(QString::fromUtf8(kSongFamily));
  font.setPixelSize(12);
  form->setFont(font);
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  form->setPalette(palette);
  form->setAutoFillBackground(true);
  form->setFixedSize(form->size());
  KeepFixedSizeExact(form);
  form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::WindowStaysOnTopHint | titleBarButtons);
  // Both windows are placed by their frames, which the window manager may not tell in time.
  PlaceByFrame(form);
  form->installEventFilter(new NormalStateKeeper(form));
}
