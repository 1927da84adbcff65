#include "TitleBar.h"

#include <QEvent>
#include <QWidget>
#include <string>

#include "WindowFrame.h"
#include "WindowManagerRules.h"
#include "X11Properties.h"

namespace {

// Writes a window type that Qt has no flag for each time the window is about to be shown: the
// window manager reads it when it takes the window on.
class WindowTypeOnShow : public QObject {
 public:
  WindowTypeOnShow(QWidget* window, std::string type) : QObject(window), type_(std::move(type)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    xcb_connection_t* connection = x11::Connection();
    const auto id = static_cast<xcb_window_t>(static_cast<QWidget*>(watched)->winId());
    const xcb_atom_t type = x11::Atom(connection, type_.c_str());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        x11::Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    xcb_flush(connection);
    return false;
  }

 private:
  std::string type_;
};

}  // namespace

void OfferOnlyClose(QWidget* window) {
  xcb_connection_t* connection = x11::Connection();
  if (!connection) return;
  const WindowManagerRule* rule =
      WindowManagerRuleFor(x11::WindowManagerName(connection, x11::DefaultRoot(connection)));
  if (!rule || rule->closeOnlyType.empty()) return;
  if (rule->closeOnlyByQtTool) {
    // Qt writes the type itself, on every native window it creates for this one.
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    PlaceByFrame(window);  // new flags make a new top-level for Qt
    return;
  }
  window->installEventFilter(new WindowTypeOnShow(window, std::string(rule->closeOnlyType)));
}
