#include "ui/CheckVerdictBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/qt/Application.h"
#include "platform/qt/QtNarrow.h"
#include "ui/CheckVerdictText.h"

namespace {

// What the box takes beside its text, in lines of its font: the title bar, the button row and the
// margins; and the share of the screen's height it may fill.
constexpr int kBoxChromeLines = 6;
constexpr double kScreenShare = 0.8;
constexpr int kLeastNameLines = 3;
// Qt's message box wraps its text once a line is wider than half the screen, or 500 px: a name
// cut to a little less, room left for the icon, the indent and the margins, stays on its one
// line.
constexpr int kBoxSoftWidth = 500;
constexpr int kNameWidthMargin = 120;

int LineCount(const std::string& text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

void ShowCheckVerdictBox(const CheckVerdict& verdict) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  const int nameWidth = std::max(metrics.averageCharWidth() * 8,
                                 std::min(available.width() / 2, kBoxSoftWidth) - kNameWidthMargin);
  const auto shown = [&](const std::string& name) {
    return ToNarrow(metrics.elidedText(FromNarrow(name), Qt::ElideMiddle, nameWidth));
  };
  // A screenful: the lines the screen holds, less the box's own and those of the counts (the
  // text without names).
  const int screenLines =
      static_cast<int>(available.height() * kScreenShare) / metrics.lineSpacing();
  const int nameLines =
      std::max(kLeastNameLines,
               screenLines - kBoxChromeLines - LineCount(CheckVerdictText(verdict, 0, shown)));
  Application->MessageBox(
      CheckVerdictText(verdict, static_cast<size_t>(nameLines), shown),
      CheckVerdictCaption(verdict),
      verdict.AllMatched() ? TApplication::Icon::Information : TApplication::Icon::Warning);
}
