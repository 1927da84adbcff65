// The shell's file-drop calls over Qt's drag and drop, and the message they send. A window
// registered with DragAcceptFiles takes drops of local files anywhere on it, also over its edit
// fields, and receives them as a WM_DROPFILES message carrying a drop handle.
#pragma once

#include <QEvent>
#include <string>
#include <vector>

class QWidget;

struct DropHandle;
using HDROP = DropHandle*;

// The shell's "files were dropped" message.
inline constexpr unsigned WM_DROPFILES = 0x0233;

struct TMessage {
  unsigned Msg = 0;
  HDROP Drop = nullptr;
};

// A message sent to a window as an event, and handled before the send returns: a form hands it
// to its Dispatch (Form.h).
class TMessageEvent : public QEvent {
 public:
  static QEvent::Type Kind();
  explicit TMessageEvent(TMessage& message) : QEvent(Kind()), message(message) {}
  TMessage& message;
};

void DragAcceptFiles(QWidget* window, bool accept);

// With index 0xFFFFFFFF: the number of dropped paths. Otherwise the length of path `index` in
// bytes, without the NUL; with a buffer of `size` bytes it also copies at most size - 1 bytes of
// the path and a NUL. An index out of range gives 0.
unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned size);

// Releases the drop handle.
void DragFinish(HDROP drop);

// A drop handle holding `paths`, as the drop event makes it (also for tests).
HDROP MakeDropHandle(std::vector<std::string> paths);
