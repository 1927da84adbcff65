// libFuzzer target for the checksum-file line reader: a checksum file comes from anywhere (a
// download's site). The input is read as a recipe for a name and a digest, written in each form
// the reader takes (with the escapes md5sum writes where the name needs them), and every form
// must give back exactly that name and the digest in upper case. The input is also parsed as it
// is: whatever it holds, a line read as a listed file has a 32-character upper-case digest and a
// name without a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "digest/ChecksumLine.h"

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Upper(std::string hex) {
  for (char& c : hex) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return hex;
}

void Expect(std::string_view line, const std::string& name, const std::string& hex) {
  const std::optional<ChecksumLine> parsed = ParseChecksumLine(line);
  if (!parsed || parsed->name != name || parsed->expected != Upper(hex)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (std::optional<ChecksumLine> line = ParseChecksumLine(input)) {
    if (line->expected.size() != 32 || line->name.empty() ||
        line->name.find('\0') != std::string::npos || Upper(line->expected) != line->expected) {
      std::abort();
    }
  }
  // The recipe: 16 bytes of digest, then the name (no NUL: no file name holds one).
  if (size < 17) return 0;
  std::string hex;
  for (size_t i = 0; i < 16; ++i) {
    hex += kLowerHex[data[i] >> 4];
    hex += kLowerHex[data[i] & 15];
  }
  std::string name(input.substr(16));
  if (name.find('\0') != std::string::npos) return 0;
  const bool needsEscape = name.find_first_of("\\\n\r") != std::string::npos;
  const std::string written = needsEscape ? Escaped(name) : name;
  const std::string escape = needsEscape ? "\\" : "";
  // A digest of digits alone is upper case too: with a name that begins with a blank, md5sum's
  // text form reads as a results-list line, whose three blanks take one of the name's.
  const bool digitsOnly = hex.find_first_not_of("0123456789") == std::string::npos;
  if (!(digitsOnly && !needsEscape && name.starts_with(' '))) {
    Expect(escape + hex + "  " + written, name, hex);
  }
  Expect(escape + hex + " *" + written, name, hex);
  Expect(" \t" + escape + hex + "\t*" + written, name, hex);
  Expect(escape + "MD5 (" + written + ") = " + hex, name, hex);
  Expect(escape + "MD5(" + written + ")=" + Upper(hex), name, hex);
  // The results list's own line holds the name as it is, on one line.
  if (name.find('\n') == std::string::npos) Expect(Upper(hex) + "   " + name, name, hex);
  return 0;
}
