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

// Of the screen's height, the share the names may take; the rest is for the counts, the title
// bar, the button and the box's margins.
constexpr double kNamesShareOfScreen = 0.5;
constexpr int kLeastNameLines = 3;
// Qt's message box wraps its text beyond half the screen's width (at most 500 px): a name cut to
// a little less stays on its one line.
constexpr int kBoxSoftWidth = 500;
constexpr int kNameWidthMargin = 120;

}  // namespace

void ShowCheckVerdictBox(const CheckVerdict& verdict) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  const int nameLines =
      std::max(kLeastNameLines,
               static_cast<int>(available.height() * kNamesShareOfScreen / metrics.lineSpacing()));
  const int nameWidth = std::max(metrics.averageCharWidth() * 8,
                                 std::min(available.width() / 2, kBoxSoftWidth) - kNameWidthMargin);
  const auto shown = [&](const std::string& name) {
    return ToNarrow(metrics.elidedText(FromNarrow(name), Qt::ElideMiddle, nameWidth));
  };
  Application->MessageBox(
      CheckVerdictText(verdict, static_cast<size_t>(nameLines), shown),
      CheckVerdictCaption(verdict),
      verdict.AllMatched() ? TApplication::Icon::Information : TApplication::Icon::Warning);
}
