// UTF-8 text: decoding, validating and converting, and the paths built from
// it. Paths are UTF-8 std::string everywhere in the corpus code; a
// std::filesystem::path is made from one only through pathFromUtf8, which
// keeps any file name intact on Windows too.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vowelstart::corpus {

// The code points of `text`, or nothing when it is not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF are refused).
std::optional<std::u32string> decodeUtf8(std::string_view text);

// Whether decodeUtf8 would take `text`, without decoding it.
bool isUtf8(std::string_view text);

void appendUtf8(std::string& out, char32_t codePoint);

// Each byte taken as the ISO Latin-1 character of the same value.
std::string utf8FromLatin1(std::string_view bytes);

// For std::wregex: UTF-32 where wchar_t has 32 bits (Linux), UTF-16 where it
// has 16 (Windows), so that there a character beyond U+FFFF is two wchar_t.
// `text` must be well-formed UTF-8.
std::wstring wideFromUtf8(std::string_view text);

// The length in bytes of the white-space character at `pos`, or 0. The same
// set as Praat's reader: ASCII spaces, tabs and line ends, and Unicode's
// spaces (no-break space included).
std::size_t spaceLengthAt(std::string_view text, std::size_t pos);

// `text` without white space at either end.
std::string_view trimSpace(std::string_view text);

// For a message: control characters escaped, and at most `maxCharacters`
// characters (then "...").
std::string shortQuote(std::string_view text, std::size_t maxCharacters = 60);

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// The whole file, or a CorpusError naming it and why it could not be read.
std::string readWholeFile(const std::string& path);

}  // namespace vowelstart::corpus
