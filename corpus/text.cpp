/*
 * Decodes, checks and converts UTF-8, and reads whole files into strings. decodeAt is the shared
 * core: it decodes one character at a byte position, and a length of 0 tells its caller that the
 * bytes are malformed. Callers differ in what they do then: decodeUtf8 and isUtf8 reject the text,
 * the white-space functions treat the byte as no space, and shortQuote steps over it so that a
 * message can quote damaged text. The functions keep no state between calls.
 */
#include "corpus/text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/one_line.h"
#include "corpus/error.h"

namespace vowelstart::corpus {
namespace {

unsigned char byteAt(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

// The code point that starts at `pos` and its length, or length 0 when the
// bytes there are not well-formed UTF-8.
struct Decoded {
  char32_t codePoint = 0;
  std::size_t length = 0;
};

// Needs pos < text.size(). The bytes e2 82 ac give 2, then 0x82, then 0x20ac: each continuation
// byte adds six bits.
Decoded decodeAt(std::string_view text, std::size_t pos) {
  const unsigned char lead = byteAt(text, pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  // c0 and c1 could only start overlong forms, and f5 and above would pass U+10FFFF, so these fall
  // to the last branch along with stray continuation bytes.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1fU;
    smallest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0fU;
    smallest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07U;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (pos + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(text, pos + i);
    if ((next & 0xc0U) != 0x80U) return {};
    value = (value << 6) | (next & 0x3fU);
  }
  // `smallest` catches the overlong forms that the lead byte lets through, such as e0 80 80, which
  // yields 0.
  if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return {};
  return {value, length};
}

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

}  // namespace

std::optional<std::u32string> decodeUtf8(std::string_view text) {
  std::u32string codePoints;
  codePoints.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decodeAt(text, pos);
    if (decoded.length == 0) return std::nullopt;
    codePoints.push_back(decoded.codePoint);
    pos += decoded.length;
  }
  return codePoints;
}

bool isUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (byteAt(text, pos) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = decodeAt(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0U | (c >> 6));
    out += static_cast<char>(0x80U | (c & 0x3fU));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0U | (c >> 12));
    out += static_cast<char>(0x80U | ((c >> 6) & 0x3fU));
    out += static_cast<char>(0x80U | (c & 0x3fU));
  } else {
    out += static_cast<char>(0xf0U | (c >> 18));
    out += static_cast<char>(0x80U | ((c >> 12) & 0x3fU));
    out += static_cast<char>(0x80U | ((c >> 6) & 0x3fU));
    out += static_cast<char>(0x80U | (c & 0x3fU));
  }
}

std::string utf8FromLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // Without the cast a byte such as 0xe9 would be negative where char is signed; with it, the byte
  // becomes c3 a9.
  for (const char byte : bytes) appendUtf8(out, static_cast<unsigned char>(byte));
  return out;
}

std::wstring wideFromUtf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded decoded = decodeAt(text, pos);
    if (decoded.length == 0) decoded = {0xfffd, 1};  // not reached for well-formed input
    pos += decoded.length;
    if constexpr (sizeof(wchar_t) == 2) {
      if (decoded.codePoint >= 0x10000) {
        // U+1F600 gives the offset 0xf600 and so the pair d83d de00.
        const char32_t offset = decoded.codePoint - 0x10000;
        wide += static_cast<wchar_t>(0xd800 + (offset >> 10));
        wide += static_cast<wchar_t>(0xdc00 + (offset & 0x3ff));
        continue;
      }
    }
    wide += static_cast<wchar_t>(decoded.codePoint);
  }
  return wide;
}

std::size_t spaceLengthAt(std::string_view text, std::size_t pos) {
  const unsigned char lead = byteAt(text, pos);
  if (lead < 0x80) return isUnicodeSpace(lead) ? 1 : 0;
  const Decoded decoded = decodeAt(text, pos);
  return decoded.length != 0 && isUnicodeSpace(decoded.codePoint) ? decoded.length : 0;
}

std::string_view trimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = spaceLengthAt(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  // Scan back to the start of each trailing character: a UTF-8 sequence's
  // first byte is the one that is not 10xxxxxx.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (byteAt(text, start) & 0xc0U) == 0x80U) --start;
    // The space must fill the whole span: a space followed by a stray continuation byte spans 2
    // bytes but has length 1, so the trimming stops and the byte stays.
    if (spaceLengthAt(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string shortQuote(std::string_view text, std::size_t maxCharacters) {
  std::size_t pos = 0;
  std::size_t characters = 0;
  while (pos < text.size() && characters < maxCharacters) {
    const Decoded decoded = decodeAt(text, pos);
    // Stepping by whole characters keeps the cut from splitting a UTF-8 sequence.
    pos += decoded.length == 0 ? 1 : decoded.length;
    ++characters;
  }
  std::string quoted(1, '"');
  quoted += escapeControlCharacters(text.substr(0, pos));
  quoted += '"';
  if (pos < text.size()) quoted += "...";
  return quoted;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // A path built from char8_t text is taken as UTF-8, while plain char would be read in the
  // system's narrow encoding on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::string readWholeFile(const std::string& path) {
  // Cleared so that a code left by an earlier call is not reported as the reason; a failed open
  // may leave it at 0, hence "unknown reason" below.
  errno = 0;
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  if (!in) {
    const int error = errno;
    throw CorpusError(escapeControlCharacters(path) +
                      ": cannot open: " + (error != 0 ? std::strerror(error) : "unknown reason"));
  }
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file inserts no characters, which sets failbit on `content`, so bad() is tested and
  // not fail(); such a file gives an empty string.
  if (in.bad() || content.bad()) {
    throw CorpusError(escapeControlCharacters(path) + ": cannot read the whole file");
  }
  return std::move(content).str();
}

}  // namespace vowelstart::corpus
