// One line of a checksum file, in the forms md5sum and BSD tools write and the results list's own
// form, and the verdict line md5sum -c prints for a listed file. Names are bytes, never
// re-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ChecksumLine {
  std::string expected;  // 32 hexadecimal characters, upper case
  std::string name;      // the listed name, unescaped
};

// What a line of a checksum file says, after its line break (LF or CRLF) is taken off:
// - nothing (std::nullopt) and skipped: an empty line, one of blanks and tabs only, or one that
//   begins with "#";
// - a ChecksumLine: "hex  name" and "hex *name" (md5sum's text and binary forms), "MD5 (name) =
//   hex" (BSD), either of them after a "\" that marks an escaped name ("\\", "\n", "\r"), and
//   "HEX   name" (a results-list line: upper-case hex, three blanks);
// - otherwise the line is not understood: IsChecksumLineSkipped tells the two apart.
std::optional<ChecksumLine> ParseChecksumLine(std::string_view line);
bool IsChecksumLineSkipped(std::string_view line);

// md5sum -c's line for a listed file: the name, escaped with a leading "\" as md5sum does where it
// holds a line break ("\\", "\n", "\r"), ": " and the verdict ("OK", "FAILED", "FAILED open or
// read"), and "\n".
std::string CheckVerdictLine(std::string_view name, std::string_view verdict);
