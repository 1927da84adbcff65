// The check's verdict in a message box of the program's own kind, sized for the screen it shows
// on: as many names as a screen holds, each cut in the middle to the box's width.
#pragma once

#include "workers/CheckVerdict.h"

void ShowCheckVerdictBox(const CheckVerdict& verdict);
