/*
 * Pins down which labels a VowelSet takes as vowels: those of the named sets arpabet and ipa, of
 * both together, and of a set written as a regular expression. Two tables of cases drive the
 * parameterised tests, one of short labels and one of labels hundreds of thousands of bytes long.
 * A further test holds the matcher's answers against std::regex_match on the same patterns and
 * labels. The last checks how the error for an unreadable pattern begins. Each test builds its own
 * sets, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "corpus/error.h"
#include "corpus/vowels.h"

namespace vowelstart::corpus {
namespace {

struct VowelCase {
  // Becomes the end of the test's name, so it must be unique in its table and hold only characters
  // that GoogleTest takes in a name.
  const char* name;
  std::string set;  // empty: the default set
  std::string label;
  bool vowel;
};

class VowelSetTest : public ::testing::TestWithParam<VowelCase> {};

TEST_P(VowelSetTest, MatchesTheLabelsOfItsSet) {
  // An empty set is built by the default constructor and never reaches parse. The cases named Both
  // test that road, while ListedBoth asks for the same two sets by name.
  const VowelSet set = GetParam().set.empty() ? VowelSet() : VowelSet::parse(GetParam().set);
  EXPECT_EQ(set.matches(GetParam().label), GetParam().vowel) << GetParam().label;
}

// Near misses sit beside the matches: AA1 is a vowel but AA3 and AA11 are not, and Latin ɛ (c9 9b)
// is one but the Greek letter that looks like it (ce b5) is not. The nasal e is given both as one
// code point and as e with a combining tilde, since files may hold either form.
INSTANTIATE_TEST_SUITE_P(
    Labels, VowelSetTest,
    ::testing::Values(VowelCase{"ArpabetStressed", "arpabet", "AA1", true},
                      VowelCase{"ArpabetUnstressed", "arpabet", "IY0", true},
                      VowelCase{"ArpabetNoDigit", "arpabet", "ER", true},
                      VowelCase{"ArpabetLowerCase", "arpabet", "uw2", true},
                      VowelCase{"ArpabetSpacesAround", "arpabet", " OY1 ", true},
                      VowelCase{"ArpabetNoStressThree", "arpabet", "AA3", false},
                      VowelCase{"ArpabetTwoDigits", "arpabet", "AA11", false},
                      VowelCase{"ArpabetSchwaOfOtherSets", "arpabet", "AX", false},
                      VowelCase{"ArpabetConsonant", "arpabet", "HH", false},
                      VowelCase{"ArpabetNotIpa", "arpabet", "\xc9\x91\xcb\x90", false},
                      VowelCase{"IpaLong", "ipa", "i\xcb\x90", true},                   // iː
                      VowelCase{"IpaOpenBackLong", "ipa", "\xc9\x91\xcb\x90", true},    // ɑː
                      VowelCase{"IpaDiphthongWithGlide", "ipa", "aj", true},            // aj
                      VowelCase{"IpaRhotic", "ipa", "\xc9\x9a", true},                  // ɚ
                      VowelCase{"IpaBarredU", "ipa", "\xca\x89\xcb\x90", true},         // ʉː
                      VowelCase{"IpaStrut", "ipa", "\xca\x8c", true},                   // ʌ
                      VowelCase{"IpaTieBar", "ipa", "\xc9\x99\xcd\xa1\xc9\xaa", true},  // ə͡ɪ
                      VowelCase{"IpaCombiningTilde", "ipa", "e\xcc\x83", true},       // e + U+0303
                      VowelCase{"IpaPrecomposedTilde", "ipa", "\xe1\xba\xbd", true},  // ẽ
                      VowelCase{"IpaSyllabicL", "ipa", "\xc9\xab\xcc\xa9", false},    // ɫ̩
                      VowelCase{"IpaGlide", "ipa", "j", false},
                      VowelCase{"IpaGreekEpsilon", "ipa", "\xce\xb5", false},  // ε
                      VowelCase{"IpaSpokenNoise", "ipa", "spn", false},
                      VowelCase{"IpaNotArpabet", "ipa", "AA1", false},
                      VowelCase{"BothArpabet", "", "EH1", true},
                      VowelCase{"BothIpa", "", "\xc9\x9b", true},  // ɛ
                      VowelCase{"BothSilence", "", "sil", false},
                      VowelCase{"BothEmpty", "", "", false},
                      VowelCase{"BothSpaces", "", " \t", false},
                      VowelCase{"ListedBoth", "ipa,arpabet", "AO2", true},
                      // A pattern counts characters: "." is one IPA letter of two bytes.
                      VowelCase{"PatternDotIsOneCharacter", "\xc9\x91.", "\xc9\x91\xcb\x90", true},
                      VowelCase{"PatternDotIsNotOneByte", "..", "\xc9\x91", false},
                      VowelCase{"PatternWholeLabel", "AA", "AA1", false},
                      VowelCase{"PatternClass", "[AEIOU][A-Z][012]?", "OW0", true},
                      VowelCase{"PatternNeverEmpty", ".*", "", false}),
    [](const ::testing::TestParamInfo<VowelCase>& info) { return info.param.name; });

// Labels far longer than any vowel's, as a stray transcript pasted into a
// TextGrid gives: matched without a stack frame per character.
struct LongLabelCase {
  const char* name;
  std::string pattern;
  std::string label;
  bool vowel;
};

// Gives piece.size() * times bytes, and an empty string for 0 times: the four bytes of "a\xc9\x91
// " taken 100000 times make 400000.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

class LongLabelTest : public ::testing::TestWithParam<LongLabelCase> {};

TEST_P(LongLabelTest, IsMatchedWithoutOverflowingTheStack) {
  const LongLabelCase& c = GetParam();
  // A matcher that recursed once per character could end the whole test program here instead of
  // failing one expectation, so returning at all is half of what is tested.
  EXPECT_EQ(VowelSet::parse(c.pattern).matches(c.label), c.vowel);
}

// "(A*)*B" can split a run of A's in exponentially many ways, so trying each in turn would not
// end. The back-reference pair marks a limit: the pattern fits a run of A's of any length, yet one
// character beyond kLongestBacktrackedLabel the answer is no.
INSTANTIATE_TEST_SUITE_P(
    Patterns, LongLabelTest,
    ::testing::Values(LongLabelCase{"Plus", "A+", repeated("A", 200000), true},
                      LongLabelCase{"AnyText", ".*", repeated("a\xc9\x91 ", 100000), true},
                      LongLabelCase{"AlternativesNeverEnding", "(A|B)*C", repeated("AB", 100000),
                                    false},
                      LongLabelCase{"NegatedClass", "[^x]+", repeated("y", 200000), true},
                      LongLabelCase{"Lookahead", "(?=A)[AB]*", repeated("AB", 100000), true},
                      LongLabelCase{"NestedStars", "(A*)*B", repeated("A", 200000), false},
                      LongLabelCase{"BackReferenceWithinTheBound", "(A)\\1*",
                                    repeated("A", kLongestBacktrackedLabel), true},
                      LongLabelCase{"BackReferenceBeyondTheBound", "(A)\\1*",
                                    repeated("A", kLongestBacktrackedLabel + 1), false}),
    [](const ::testing::TestParamInfo<LongLabelCase>& info) { return info.param.name; });

// The breadth-first matcher says yes or no as backtracking does.
TEST(VowelSetPattern, AnswersAsBacktrackingDoes) {
  // Some patterns fail if the first choice is kept: "(A|AB)(C|BCD)" must take A for "ABCD" but AB
  // for "ABC".
  const std::string patterns[] = {"A+",        ".*",      "[AEIOU][A-Z][012]?", "(AA|A)A",
                                  "(?!AH)..1", "A{2,3}",  "(A|AB)(C|BCD)",      "a\\w*?b",
                                  "(AE)?R?",   "\\bA\\B."};
  // No label is empty, because ".*" fits an empty string for std::regex_match while a VowelSet
  // refuses it. All are ASCII, because std::regex over char counts bytes and a VowelSet counts
  // characters.
  const std::string labels[] = {"A",   "AA",  "AAAA", "AH1", "AE1", "OW0", "ABCD", "ABC",
                                "aab", "ab1", "AER",  "R",   "AB",  "x",   "aXb",  "AA1"};
  for (const std::string& pattern : patterns) {
    const VowelSet set = VowelSet::parse(pattern);
    const std::regex backtracking(pattern);
    for (const std::string& label : labels)
      EXPECT_EQ(set.matches(label), std::regex_match(label, backtracking))
          << pattern << " " << label;
  }
}

TEST(VowelSetParse, ABrokenPatternIsNamed) {
  try {
    VowelSet::parse("(AA");
    // Reached only if parse throws nothing. FAIL records the failure and returns, so the handler
    // below does not see it.
    FAIL() << "parsed";
  } catch (const CorpusError& error) {
    // Searching backwards from position 0 finds the text only at the very start, so 0 means the
    // message begins with it. The reason after the bracket is left open.
    EXPECT_EQ(
        std::string(error.what())
            .rfind("the vowel set \"(AA\" is not arpabet, ipa, nor a regular expression (", 0),
        0u)
        << error.what();
  }
}

}  // namespace
}  // namespace vowelstart::corpus
