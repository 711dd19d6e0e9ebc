#include "corpus/vowels.h"

#include <algorithm>
#include <array>

#include "corpus/error.h"
#include "corpus/text.h"

namespace vowelstart::corpus {
namespace {

constexpr std::array<std::string_view, 15> kArpabetVowels = {
    "AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY", "UH", "UW"};

// The vowel letters of the IPA chart, front to back, close to open, with
// the r-coloured ə and ɜ (ɚ ɝ), the barred ɪ and ʊ (ᵻ ᵿ) that many
// transcriptions use for reduced vowels, and the retired ɩ and ɷ still
// found in older ones. Greek ε α υ, which look alike, are not IPA: a label
// typed with them is matched by a pattern, not by this set.
constexpr std::u32string_view kIpaVowelLetters =
    U"iyɨʉɯu"   // close
    U"ɪʏʊ"      // near-close
    U"eøɘɵɤo"   // close-mid
    U"ə"        // mid
    U"ɛœɜɞʌɔ"   // open-mid
    U"æɐ"       // near-open
    U"aɶɑɒ"     // open
    U"ɚɝᵻᵿɩɷ";  // r-coloured, barred, retired

// Precomposed lowercase Latin letters whose base is a, e, i, o, u, y (or
// æ, ø): a label in NFC writes "ẽ" as one of these, not as e + U+0303.
bool isPrecomposedVowel(char32_t c) {
  static constexpr std::u32string_view kLatin =
      U"àáâãäåèéêëìíîïòóôõöùúûüýÿ"           // Latin-1
      U"āăąēĕėęěĩīĭįōŏőũūŭůűųŷ"              // Extended-A
      U"ǎǐǒǔǖǘǚǜǟǡǣǫǭǻǽǿȁȃȅȇȉȋȍȏȕȗȧȩȫȭȯȱȳ";  // Extended-B
  if (kLatin.find(c) != std::u32string_view::npos) return true;
  // Latin Extended Additional from U+1EA0 to U+1EF9: a e i o u y with the
  // dots, hooks and tones of Vietnamese, capitals at even code points and
  // small letters at odd ones.
  return c >= 0x1ea1 && c <= 0x1ef9 && (c % 2) == 1;
}

}  // namespace

bool isArpabetVowel(std::string_view label) {
  label = trimSpace(label);
  if (label.size() == 3 && label[2] >= '0' && label[2] <= '2') label.remove_suffix(1);
  if (label.size() != 2) return false;
  std::string upper(label);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::find(kArpabetVowels.begin(), kArpabetVowels.end(), upper) != kArpabetVowels.end();
}

bool isIpaVowel(std::string_view label) {
  label = trimSpace(label);
  if (label.empty()) return false;
  // The first character alone decides; the rest may be any text.
  std::size_t length = 1;
  while (length < label.size() && length < 4 &&
         (static_cast<unsigned char>(label[length]) & 0xc0U) == 0x80U) {
    ++length;
  }
  const auto first = decodeUtf8(label.substr(0, length));
  if (!first || first->size() != 1) return false;
  const char32_t c = (*first)[0];
  return kIpaVowelLetters.find(c) != std::u32string_view::npos || isPrecomposedVowel(c);
}

VowelSet::VowelSet() = default;

VowelSet VowelSet::parse(const std::string& spec) {
  VowelSet set;
  if (spec == "arpabet" || spec == "ipa" || spec == "arpabet,ipa" || spec == "ipa,arpabet") {
    set.arpabet_ = spec != "ipa";
    set.ipa_ = spec != "arpabet";
    return set;
  }
  if (!isUtf8(spec)) throw CorpusError("the vowel pattern is not UTF-8 text");
  try {
    const std::wstring pattern = wideFromUtf8(spec);
    try {
      // libstdc++ matches by backtracking, one stack frame per character: a
      // long label overflows the stack. Its breadth-first matcher recurses
      // only as deep as the pattern, and gives the same yes or no.
      set.pattern_ = std::make_shared<const std::wregex>(
          pattern, std::regex_constants::ECMAScript | std::regex_constants::__polynomial);
    } catch (const std::regex_error& error) {
      // ... but takes no back-reference: those are matched by backtracking,
      // on labels of a bounded length.
      if (error.code() != std::regex_constants::error_complexity) throw;
      set.pattern_ = std::make_shared<const std::wregex>(pattern);
      set.backtracking_ = true;
    }
  } catch (const std::regex_error& error) {
    throw CorpusError("the vowel set " + shortQuote(spec) +
                      " is not arpabet, ipa, nor a regular expression (" + error.what() + ")");
  }
  set.arpabet_ = false;
  set.ipa_ = false;
  return set;
}

bool VowelSet::matches(std::string_view label) const {
  label = trimSpace(label);
  if (label.empty()) return false;
  // By characters: wchar_t holds a whole code point on Linux; on Windows it
  // holds UTF-16, where a character past U+FFFF is two and "." matches half
  // of it. Every IPA letter is below U+FFFF.
  if (pattern_) {
    const std::wstring wide = wideFromUtf8(label);
    if (backtracking_ && wide.size() > kLongestBacktrackedLabel) return false;
    return std::regex_match(wide, *pattern_);
  }
  return (arpabet_ && isArpabetVowel(label)) || (ipa_ && isIpaVowel(label));
}

}  // namespace vowelstart::corpus
