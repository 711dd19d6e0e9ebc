#include <gtest/gtest.h>

#include <string>

#include "corpus/error.h"
#include "corpus/vowels.h"

namespace vowelstart::corpus {
namespace {

struct VowelCase {
  const char* name;
  std::string set;  // empty: the default set
  std::string label;
  bool vowel;
};

class VowelSetTest : public ::testing::TestWithParam<VowelCase> {};

TEST_P(VowelSetTest, MatchesTheLabelsOfItsSet) {
  const VowelSet set = GetParam().set.empty() ? VowelSet() : VowelSet::parse(GetParam().set);
  EXPECT_EQ(set.matches(GetParam().label), GetParam().vowel) << GetParam().label;
}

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

TEST(VowelSetParse, ABrokenPatternIsNamed) {
  try {
    VowelSet::parse("(AA");
    FAIL() << "parsed";
  } catch (const CorpusError& error) {
    EXPECT_EQ(
        std::string(error.what())
            .rfind("the vowel set \"(AA\" is not arpabet, ipa, nor a regular expression (", 0),
        0u)
        << error.what();
  }
}

}  // namespace
}  // namespace vowelstart::corpus
