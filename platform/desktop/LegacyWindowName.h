// The window's title in the ICCCM's WM_NAME, which window lists and tools that predate EWMH
// read. Qt writes it as STRING (Latin-1 by definition) holding the title's UTF-8 bytes, so every
// Han character there reads as three wrong Latin-1 ones ("Sumvane å¼..."), in every locale.
#pragma once

class QWidget;

// Writes `window`'s title into WM_NAME as STRING where it is Latin-1 and as COMPOUND_TEXT
// otherwise, the types the ICCCM allows. Call it once the native window exists and after every
// change of the title; on window systems other than X11 it does nothing.
void WriteLegacyWindowName(QWidget* window);
