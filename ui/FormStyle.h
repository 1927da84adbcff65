// What both windows share: the font, the button-face background, a fixed client size, staying
// on top, and positions that are those of the frame.
#pragma once

#include <QString>
#include <QWidget>

// `titleBarButtons` adds the title-bar buttons beyond the system menu and close button.
void ApplyFixedToolWindowStyle(QWidget* form, Qt::WindowFlags titleBarButtons);

// The face that stands in for "宋体" where no face of that name is installed.
QString SongSubstituteFamily();
