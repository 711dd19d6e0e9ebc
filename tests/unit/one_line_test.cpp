/*
 * Checks that escapeControlCharacters turns a newline into \n and the other control characters
 * tried here into \x with two hex digits, while all other text passes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/one_line.h"

namespace vowelstart {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string escaped;
};

class EscapeControlCharactersTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlCharactersTest, LeavesNoLineBreakAndKeepsTheRest) {
  EXPECT_EQ(escapeControlCharacters(GetParam().text), GetParam().escaped);
}

// The Nul case gives its length, 5, because a string built from the bare literal would end at the
// zero byte and never put it to the test.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeControlCharactersTest,
    ::testing::Values(EscapeCase{"PlainText", "plain/path with blanks.wav",
                                 "plain/path with blanks.wav"},
                      EscapeCase{"Newline", "a\nb", "a\\nb"},
                      EscapeCase{"OtherControlCharacters", "cr\r tab\t bell\a esc\x1b del\x7f",
                                 "cr\\x0d tab\\x09 bell\\x07 esc\\x1b del\\x7f"},
                      EscapeCase{"Nul", std::string("nul\0x", 5), "nul\\x00x"},
                      // Backslashes and text beyond ASCII stay as they are.
                      EscapeCase{"BackslashAndUtf8", "C:\\dir\\n\xc3\xa9", "C:\\dir\\n\xc3\xa9"},
                      EscapeCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart
