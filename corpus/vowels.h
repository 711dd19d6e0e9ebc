// Which interval labels are vowels (--vowels SET).
#pragma once

#include <cstddef>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

namespace vowelstart::corpus {

// A label is compared without the white space at either end; an empty
// label is never a vowel.
//  arpabet: one of the 15 ARPABET vowels AA AE AH AO AW AY EH ER EY IH IY OW
//    OY UH UW, in either case, with a stress digit (0, 1 or 2) or none:
//    "AA1", "iy0", "ER".
//  ipa: a label whose first character is a vowel letter of the IPA chart
//    (or a precomposed Latin vowel with a diacritic), whatever follows:
//    length marks, diacritics, a second vowel or glide ("iː", "ɑː", "aj",
//    "ɚ", "ẽ", "ə͡ɪ").
//  a regular expression (ECMAScript) that must match the whole label,
//    character by character: "." is one IPA letter, not one byte of it.
//    A label of any length is matched, in time proportional to it; with a
//    back-reference (\1) in the pattern, labels longer than
//    kLongestBacktrackedLabel characters are not vowels.
inline constexpr std::size_t kLongestBacktrackedLabel = 256;

class VowelSet {
 public:
  // The default: arpabet and ipa both.
  VowelSet();

  // "arpabet", "ipa", "arpabet,ipa", or else a regular expression (to match
  // a label spelled like a set name, write it as a pattern: "(ipa)").
  // Throws CorpusError for a pattern that does not compile.
  static VowelSet parse(const std::string& spec);

  bool matches(std::string_view label) const;

 private:
  bool arpabet_ = true;
  bool ipa_ = true;
  // Shared and only read: one set serves any number of threads.
  std::shared_ptr<const std::wregex> pattern_;
  // The pattern has a back-reference: matched by backtracking, whose stack
  // grows with the label.
  bool backtracking_ = false;
};

bool isArpabetVowel(std::string_view label);
bool isIpaVowel(std::string_view label);

}  // namespace vowelstart::corpus
