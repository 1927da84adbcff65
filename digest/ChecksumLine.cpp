#include "digest/ChecksumLine.h"

#include <algorithm>

namespace {

constexpr size_t kHexLength = 32;

bool IsWhite(char c) {
  return c == ' ' || c == '\t';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsHexDigest(std::string_view text) {
  return text.size() == kHexLength && std::all_of(text.begin(), text.end(), IsHex);
}

std::string UpperHex(std::string_view hex) {
  std::string upper(hex);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// md5sum's escapes: "\\", "\n" and "\r"; any other escape, or a "\" at the end, spoils the name.
std::optional<std::string> Unescape(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size()) return std::nullopt;
    switch (name[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::optional<ChecksumLine> Make(std::string_view hex, std::string_view name, bool escaped) {
  if (!IsHexDigest(hex) || name.empty()) return std::nullopt;
  // A NUL cannot be part of a file name: such a line is not guessed at.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> unescaped = escaped ? Unescape(name) : std::string(name);
  if (!unescaped) return std::nullopt;
  return ChecksumLine{UpperHex(hex), std::move(*unescaped)};
}

// "MD5 (name) = hex", or "MD5(name)=hex": the name runs to the last ")".
std::optional<ChecksumLine> ParseBsd(std::string_view rest, bool escaped) {
  if (rest.starts_with(' ')) rest.remove_prefix(1);
  if (!rest.starts_with('(')) return std::nullopt;
  rest.remove_prefix(1);
  const size_t close = rest.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = rest.substr(0, close), tail = rest.substr(close + 1);
  while (!tail.empty() && IsWhite(tail.front())) tail.remove_prefix(1);
  if (!tail.starts_with('=')) return std::nullopt;
  tail.remove_prefix(1);
  while (!tail.empty() && IsWhite(tail.front())) tail.remove_prefix(1);
  return Make(tail, name, escaped);
}

// The results list's line: upper-case hex, three blanks, the subject as it stood. md5sum would
// read a name beginning with a blank there; md5sum itself writes lower-case hex.
bool IsResultListLine(std::string_view line) {
  if (line.size() <= kHexLength + 3 || !IsHexDigest(line.substr(0, kHexLength))) return false;
  if (std::any_of(line.begin(), line.begin() + kHexLength, [](char c) { return c >= 'a'; })) {
    return false;
  }
  return line.substr(kHexLength, 3) == "   ";
}

}  // namespace

bool IsChecksumLineSkipped(std::string_view line) {
  return line.starts_with('#') || std::all_of(line.begin(), line.end(), IsWhite);
}

std::optional<ChecksumLine> ParseChecksumLine(std::string_view line) {
  if (IsChecksumLineSkipped(line)) return std::nullopt;
  if (IsResultListLine(line))
    return Make(line.substr(0, kHexLength), line.substr(kHexLength + 3), false);
  // md5sum's forms, as md5sum -c reads them: blanks and tabs before them are allowed.
  while (!line.empty() && IsWhite(line.front())) line.remove_prefix(1);
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  if (line.starts_with("MD5")) return ParseBsd(line.substr(3), escaped);
  // hex, one blank or tab, then " " (text) or "*" (binary), then the name.
  if (line.size() < kHexLength + 3 || !IsWhite(line[kHexLength])) return std::nullopt;
  const char mode = line[kHexLength + 1];
  if (mode != ' ' && mode != '*') return std::nullopt;
  return Make(line.substr(0, kHexLength), line.substr(kHexLength + 2), escaped);
}

std::string CheckVerdictLine(std::string_view name, std::string_view verdict) {
  std::string line;
  if (name.find('\n') != std::string_view::npos) {
    line += '\\';
    for (char c : name) {
      if (c == '\\') {
        line += "\\\\";
      } else if (c == '\n') {
        line += "\\n";
      } else if (c == '\r') {
        line += "\\r";
      } else {
        line += c;
      }
    }
  } else {
    line += name;
  }
  line += ": ";
  line += verdict;
  line += '\n';
  return line;
}
