// The shell's file-drop calls over Qt's drag and drop. A window registered with DragAcceptFiles
// takes drops of local files anywhere on it, also over its edit fields, and receives them as a
// WM_DROPFILES message carrying a drop handle.
#pragma once

#include <string>
#include <vector>

#include "platform/qt/Form.h"

void DragAcceptFiles(TForm* window, bool accept);

// With index 0xFFFFFFFF: the number of dropped paths. Otherwise the length of path `index` in
// bytes, without the NUL; with a buffer of `size` bytes it also copies at most size - 1 bytes of
// the path and a NUL. An index out of range gives 0.
unsigned DragQueryFileA(HDROP drop, unsigned index, char* buffer, unsigned size);

// Releases the drop handle.
void DragFinish(HDROP drop);

// A drop handle holding `paths`, as the drop event makes it (also for tests).
HDROP MakeDropHandle(std::vector<std::string> paths);
