#include "platform/narrowtext/NarrowText.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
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

bool IsContinuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// How many bytes a UTF-8 lead byte announces: 1 to 4, or 0 for a byte that cannot lead.
size_t AnnouncedUtf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The bytes of the UTF-8 character that iconv refused: a lead byte and the continuation bytes
// that follow it, up to the length it announces, so that one character (or one broken piece of
// one) gets one replacement. A stray byte is a character of its own.
size_t Utf8CharacterLength(const unsigned char* bytes, size_t left) {
  const size_t announced = std::max<size_t>(AnnouncedUtf8Length(bytes[0]), 1);
  size_t length = 1;
  while (length < announced && length < left && IsContinuation(bytes[length])) ++length;
  return length;
}

// The length of the well-formed UTF-8 character at the start of `bytes`, or 0 where none starts.
size_t WellFormedUtf8Length(const unsigned char* bytes, size_t left) {
  const unsigned char lead = bytes[0];
  const size_t length = AnnouncedUtf8Length(lead);
  if (length <= 1) return length;
  // The second byte's range depends on the lead: it rules out overlong forms, surrogates and
  // everything beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (left < length || bytes[1] < low || bytes[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(bytes[i])) return 0;
  }
  return length;
}

// UTF-8 with each piece that is not well formed replaced. Not through iconv: glibc's UTF-8
// decoder lets the old forms beyond U+10FFFF through, up to six bytes long.
std::string WellFormedUtf8(std::string_view text, std::string_view replacement) {
  std::string output;
  output.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    const size_t left = text.size() - at;
    if (const size_t length = WellFormedUtf8Length(bytes + at, left)) {
      output.append(text.substr(at, length));
      at += length;
    } else {
      output += replacement;
      at += Utf8CharacterLength(bytes + at, left);
    }
  }
  return output;
}

// The same for the double-byte charsets (GBK, GB18030 and their kin): a lead byte 0x81-0xFE
// takes the trail byte after it, or, in GB18030's four-byte form, the three after it. A lead byte
// before a byte that cannot follow it is a character of its own, and the next byte is read anew.
size_t DoubleByteCharacterLength(const unsigned char* bytes, size_t left) {
  const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
  const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  if (!lead(bytes[0]) || left < 2) return 1;
  if (bytes[1] >= 0x40 && bytes[1] <= 0xFE && bytes[1] != 0x7F) return 2;
  if (left >= 4 && digit(bytes[1]) && lead(bytes[2]) && digit(bytes[3])) return 4;
  return 1;
}

// Converts `input` from one charset to another; each character that cannot be converted becomes
// one `replacement`, as the desktop's own conversions give one default character for each.
std::string Convert(std::string_view input, const char* from, const char* to,
                    std::string_view replacement) {
  if (input.empty()) return std::string();
  thread_local CachedConverter toUtf8, fromUtf8;
  CachedConverter& converter = std::string_view(to) == "UTF-8" ? toUtf8 : fromUtf8;
  iconv_t cd = converter.Get(from, to);
  const bool utf8In = IsUtf8(from);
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
    // EILSEQ or EINVAL: skip the character and put the replacement in its place.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    const size_t skipped =
        utf8In ? Utf8CharacterLength(bytes, inLeft) : DoubleByteCharacterLength(bytes, inLeft);
    in += skipped;
    inLeft -= skipped;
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
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  // Even from UTF-8 the text is checked, so that what is not well formed comes out as U+FFFD.
  if (IsUtf8(codeset)) return WellFormedUtf8(text, kReplacement);
  return Convert(text, codeset.c_str(), "UTF-8", kReplacement);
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
