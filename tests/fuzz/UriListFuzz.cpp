// libFuzzer target for the drop parser: any X client may send a text/uri-list. The input is read
// as a recipe for a list (entries of several schemes, hosts and line ends, each path's bytes
// percent-encoded or left as they are at random), and the parser must give back exactly the
// paths of the file: URLs of this host, in order, byte for byte as they were before encoding.
// The input is also parsed as it is: whatever it holds, only absolute paths without a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/urilist/UriList.h"

namespace {

class Recipe {
 public:
  Recipe(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Next() { return Done() ? 0 : data_[at_++]; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
};

struct Start {
  const char* text;
  bool local;
};

// Every way a line can begin; only the first four name a file on this machine.
constexpr Start kStarts[] = {
    {"file://", true},
    {"file://localhost", true},
    {"FILE://LocalHost", true},
    {"File:", true},
    {"file://otherhost", false},
    {"file://localhost.example", false},
    {"https://localhost", false},
    {"#file://", false},
};
constexpr size_t kNoAuthority = 3;  // "File:": the path follows the scheme at once

bool MustEncode(uint8_t byte) {
  return byte == '%' || byte == '\n' || byte == '\r' || byte == '?' || byte == '#' || byte == 0;
}

void AppendEncoded(std::string& line, uint8_t byte, uint8_t how) {
  if (!(how & 1)) {
    line += static_cast<char>(byte);
    return;
  }
  const char* digits = (how & 2) ? "0123456789abcdef" : "0123456789ABCDEF";
  line += '%';
  line += digits[byte >> 4];
  line += digits[byte & 15];
}

void CheckTheListAsItCame(std::string_view list) {
  for (const std::string& path : LocalPathsFromUriList(list)) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckTheListAsItCame(std::string_view(reinterpret_cast<const char*>(data), size));

  Recipe recipe(data, size);
  std::string list;
  std::vector<std::string> expected;
  while (!recipe.Done()) {
    const size_t kind = recipe.Next() % std::size(kStarts);
    std::string bytes(recipe.Next() % 32, '\0');
    for (char& byte : bytes) byte = static_cast<char>(recipe.Next());
    std::string line = kStarts[kind].text;
    line += '/';
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      // Without an authority, a second slash at the start would make the rest a host name.
      const bool mustEncode = MustEncode(byte) || (kind == kNoAuthority && i == 0 && byte == '/');
      AppendEncoded(line, byte, mustEncode ? (recipe.Next() | 1) : recipe.Next());
    }
    const uint8_t end = recipe.Next() % 3;
    line += end == 0 ? "\n" : end == 1 ? "\r\n" : recipe.Done() ? "" : "\n";
    list += line;
    if (kStarts[kind].local && bytes.find('\0') == std::string::npos) {
      expected.push_back("/" + bytes);
    }
  }
  if (LocalPathsFromUriList(list) != expected) std::abort();
  return 0;
}
