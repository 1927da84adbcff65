#include "NarrowText.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace narrow {

namespace {

bool IsAscii(const std::string& codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
         codeset.empty();
}

bool IsUtf8(const std::string& codeset) {
  return codeset == "UTF-8" || codeset == "utf8";
}

// One open conversion per thread and direction, reopened only when the locale's charset
// changes: opening one costs far more than converting a path.
class CachedConverter {
 public:
  ~CachedConverter() {
    if (Valid()) iconv_close(cd_);
  }
  iconv_t Get(const char* from, const char* to) {
    if (from_ != from || to_ != to) {
      if (Valid()) iconv_close(cd_);
      cd_ = iconv_open(to, from);
      from_ = from;
      to_ = to;
    }
    if (Valid()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    return cd_;
  }
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  std::string from_, to_;
};

// Converts `input` from one charset to another, replacing what cannot be converted.
std::string Convert(std::string_view input, const char* from, const char* to,
                    std::string_view replacement) {
  if (input.empty()) return std::string();
  thread_local CachedConverter toUtf8, fromUtf8;
  CachedConverter& converter = std::string_view(to) == "UTF-8" ? toUtf8 : fromUtf8;
  iconv_t cd = converter.Get(from, to);
  if (!converter.Valid()) return std::string(input);
  std::string output(input.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  const auto grow = [&] {
    const size_t used = out - output.data();
    output.resize(output.size() * 2 + replacement.size());
    out = output.data() + used;
    outLeft = output.size() - used;
  };
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      grow();
      continue;
    }
    // EILSEQ or EINVAL: skip one input byte and put the replacement in its place.
    ++in;
    --inLeft;
    if (outLeft < replacement.size()) grow();
    std::memcpy(out, replacement.data(), replacement.size());
    out += replacement.size();
    outLeft -= replacement.size();
  }
  output.resize(out - output.data());
  return output;
}

}  // namespace

std::string Codeset() {
  std::string codeset = nl_langinfo(CODESET);
  return IsAscii(codeset) ? "UTF-8" : codeset;
}

std::string FromUtf8(std::string_view utf8) {
  const std::string codeset = Codeset();
  if (IsUtf8(codeset)) return std::string(utf8);
  return Convert(utf8, "UTF-8", codeset.c_str(), "?");
}

std::string ToUtf8(std::string_view text) {
  const std::string codeset = Codeset();
  // Even from UTF-8 this passes through iconv, so that invalid bytes come out as U+FFFD.
  return Convert(text, codeset.c_str(), "UTF-8", "\xEF\xBF\xBD");
}

std::string ToLower(std::string_view text) {
  const bool doubleByte = !IsUtf8(Codeset());
  std::string lower(text);
  for (size_t i = 0; i < lower.size(); ++i) {
    const auto byte = static_cast<unsigned char>(lower[i]);
    if (byte >= 'A' && byte <= 'Z') {
      lower[i] = static_cast<char>(byte + 32);
    } else if (doubleByte && byte >= 0x81 && byte <= 0xFE && i + 1 < lower.size()) {
      ++i;  // a lead byte: its trail byte is part of the same character
    }
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace narrow
