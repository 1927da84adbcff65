// libFuzzer target for the narrow-text conversions, which read whatever is typed, pasted or
// dropped. The first byte picks the locale's charset (UTF-8, GBK or GB18030); the rest is the
// text. Checked, beside every read and write by AddressSanitizer: any bytes converted to UTF-8
// give valid UTF-8; UTF-8 converted to narrow text and back gives valid UTF-8, and valid UTF-8
// keeps its number of characters (each one the charset lacks became one "?"), and in UTF-8
// comes back unchanged; lower-casing keeps the length.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/narrowtext/NarrowText.h"

namespace {

// The number of characters in `text` if it is valid UTF-8 (no overlong form, no surrogate,
// nothing beyond U+10FFFF), else nothing.
std::optional<size_t> Utf8Characters(std::string_view text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++characters) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length;
    uint32_t low;  // the smallest code point of that length
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      length = 2, low = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, low = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4, low = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    i += length;
  }
  return characters;
}

locale_t locales[3];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* const names[] = {"C.UTF-8", "zh_CN.GBK", "zh_CN.GB18030"};
  for (int i = 0; i < 3; ++i) {
    locales[i] = newlocale(LC_ALL_MASK, names[i], nullptr);
    if (!locales[i]) {
      std::fprintf(stderr, "locale %s missing (scripts/setup.sh generates it)\n", names[i]);
      std::abort();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int charset = data[0] % 3;
  uselocale(locales[charset]);  // narrow::Codeset reads the thread's locale
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (!Utf8Characters(narrow::ToUtf8(text))) std::abort();
  const std::string narrowed = narrow::FromUtf8(text);
  const std::string back = narrow::ToUtf8(narrowed);
  const std::optional<size_t> backCharacters = Utf8Characters(back);
  if (!backCharacters) std::abort();
  if (const std::optional<size_t> characters = Utf8Characters(text)) {
    if (*backCharacters != *characters) std::abort();
    if (charset == 0 && back != text) std::abort();
  }
  if (narrow::ToLower(text).size() != text.size()) std::abort();
  const std::string_view trimmed = narrow::Trim(text);
  if (trimmed.size() > text.size()) std::abort();
  uselocale(LC_GLOBAL_LOCALE);
  return 0;
}
