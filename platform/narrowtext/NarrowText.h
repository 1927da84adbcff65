// Narrow text: bytes in the locale's character set (nl_langinfo(CODESET) after setlocale), the
// program's own encoding for paths, control texts and typed text. Qt always takes local 8-bit
// text as UTF-8 on Unix, so the conversions are ours, through iconv. Under the plain "C" locale
// (ASCII) narrow text is taken as UTF-8, as the rest of the desktop takes it.
#pragma once

#include <string>
#include <string_view>

namespace narrow {

// The locale's character set as iconv names it ("GBK", "GB18030", "UTF-8", ...).
std::string Codeset();

// UTF-8 to narrow text; characters the charset lacks become '?'.
std::string FromUtf8(std::string_view utf8);
// Narrow text to UTF-8; bytes that are not valid in the charset become U+FFFD.
std::string ToUtf8(std::string_view text);

// Lower case the way the narrow charset's single-byte rules give it: A-Z become a-z, and
// nothing inside a double-byte character is touched.
std::string ToLower(std::string_view text);

// Removes every leading and trailing byte of code 32 or below.
std::string_view Trim(std::string_view text);

}  // namespace narrow
