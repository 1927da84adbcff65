// Saving the clipboard with a clipboard manager at exit (the ICCCM SAVE_TARGETS request).
// Qt makes it only when its clipboard object is destroyed, which the program's exit skips.
#pragma once

#include <chrono>

// If the program owns the clipboard and a clipboard manager runs, asks the manager to take a
// copy of the clipboard, serving its requests until it answers or the time is up. Returns at
// once in every other case, and on window systems other than X11.
void SaveClipboardWithManager(std::chrono::milliseconds timeLimit);
