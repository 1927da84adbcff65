#include "platform/desktop/TitleBar.h"

#include <QEvent>
#include <QWidget>
#include <string>

#include "platform/desktop/WindowFrame.h"
#include "platform/desktop/WindowManagerRules.h"
#include "platform/desktop/private/X11Properties.h"

namespace {

// Writes a window type that Qt has no flag for each time the window is about to be shown: the
// window manager reads it when it takes the window on. The atoms are the server's for as long as
// it runs, so they are asked for once.
class WindowTypeOnShow : public QObject {
 public:
  WindowTypeOnShow(QWidget* window, xcb_connection_t* connection, const std::string& type)
      : QObject(window),
        connection_(connection),
        property_(x11::Atom(connection, "_NET_WM_WINDOW_TYPE")),
        type_(x11::Atom(connection, type.c_str())) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    const auto id = static_cast<xcb_window_t>(static_cast<QWidget*>(watched)->winId());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, property_, XCB_ATOM_ATOM, 32, 1,
                        &type_);
    xcb_flush(connection_);
    return false;
  }

 private:
  xcb_connection_t* connection_;
  xcb_atom_t property_;
  xcb_atom_t type_;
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
  window->installEventFilter(
      new WindowTypeOnShow(window, connection, std::string(rule->closeOnlyType)));
}
