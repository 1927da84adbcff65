#pragma once

class QWidget;

// Keeps a fixed-size window's size exact where Qt scales: no resize increment for the window
// manager to round the size by.
void KeepFixedSizeExact(QWidget* window);
