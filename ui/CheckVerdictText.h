// The words of the check's verdict box, in narrow text: how many listed files matched, the names
// of those that differ, could not be read or were not found, the lines not understood, and the
// checksum files that could not be read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "workers/CheckVerdict.h"

// "校验结果：√" where every listed file matched and every checksum file was read, else "×".
std::string CheckVerdictCaption(const CheckVerdict& verdict);

// One line a count, each followed by its names, at most `nameLines` names in all (then how many
// more), each name as `shown` gives it (for a box: cut to its width).
std::string CheckVerdictText(const CheckVerdict& verdict, size_t nameLines,
                             const std::function<std::string(const std::string&)>& shown);
