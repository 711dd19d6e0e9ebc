#include <gtest/gtest.h>

#include <string>

#include "common/one_line.h"

namespace vowelstart {
namespace {

struct EscapeCase {
  std::string text;
  std::string escaped;
};

class EscapeControlCharactersTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlCharactersTest, LeavesNoLineBreakAndKeepsTheRest) {
  EXPECT_EQ(escapeControlCharacters(GetParam().text), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeControlCharactersTest,
    ::testing::Values(EscapeCase{"plain/path with blanks.wav", "plain/path with blanks.wav"},
                      EscapeCase{"a\nb", "a\\nb"},
                      EscapeCase{"cr\r tab\t bell\a esc\x1b del\x7f", "cr\\x0d tab\\x09 bell\\x07 esc\\x1b del\\x7f"},
                      EscapeCase{std::string("nul\0x", 5), "nul\\x00x"},
                      // Backslashes and text beyond ASCII stay as they are.
                      EscapeCase{"C:\\dir\\n\xc3\xa9", "C:\\dir\\n\xc3\xa9"},
                      EscapeCase{"", ""}));

}  // namespace
}  // namespace vowelstart
