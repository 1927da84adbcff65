// Between Qt's strings and the program's narrow text (bytes in the locale's charset).
#pragma once

#include <QString>
#include <string>

#include "platform/narrowtext/NarrowText.h"

inline QString FromNarrow(const std::string& text) {
  return QString::fromUtf8(narrow::ToUtf8(text));
}

inline std::string ToNarrow(const QString& text) {
  return narrow::FromUtf8(text.toUtf8().toStdString());
}
