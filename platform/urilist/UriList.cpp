#include "platform/urilist/UriList.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

// Whether `text` begins with the lower-case ASCII `prefix`, in any letter case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsThisMachine(std::string_view host) {
  return host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"));
}

}  // namespace

bool IsFileUrl(std::string_view text) {
  return StartsWithNoCase(text, "file:");
}

std::optional<std::string> LocalPathFromFileUrl(std::string_view url) {
  if (!IsFileUrl(url)) return std::nullopt;
  url.remove_prefix(5);
  if (url.substr(0, 2) == "//") {
    // An authority: empty or "localhost" is this machine; any other host is not local.
    url.remove_prefix(2);
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    if (!IsThisMachine(url.substr(0, slash))) return std::nullopt;
    url.remove_prefix(slash);
  }
  if (url.empty() || url.front() != '/') return std::nullopt;
  // A query or fragment is not part of a file URL's path.
  const size_t cut = url.find_first_of("?#");
  std::string path = PercentDecode(url.substr(0, cut));
  if (path.find('\0') != std::string::npos) return std::nullopt;  // no file name holds a NUL
  return path;
}

std::vector<std::string> LocalPathsFromUriList(std::string_view uriList) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < uriList.size()) {
    size_t end = uriList.find('\n', start);
    if (end == std::string_view::npos) end = uriList.size();
    std::string_view line = uriList.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (std::optional<std::string> path = LocalPathFromFileUrl(line)) {
      paths.push_back(std::move(*path));
    }
  }
  return paths;
}
