#include "Form.h"

#include "DropFiles.h"

void TForm::Dispatch(TMessage& message) {
  // Nobody took the drop: release it, as the default handling does.
  if (message.Msg == WM_DROPFILES) DragFinish(message.Drop);
}
