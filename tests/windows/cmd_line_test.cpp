// The cmd.exe command line of the tool chain: every path quoted so that it
// reaches its tool unchanged, paths that cannot be passed refused. Whether
// cmd and the tools really see it so is checked end to end under wine.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chain/cmd_line_windows.h"
#include "chain/tool_chain.h"
#include "common/run_failure.h"

namespace vowelstart {
namespace {

struct QuoteCase {
  std::string path;
  std::optional<std::string> quoted;
};

class QuoteForCmdTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteForCmdTest, QuotesOrRefuses) {
  EXPECT_EQ(quoteForCmd(GetParam().path), GetParam().quoted) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, QuoteForCmdTest,
    ::testing::Values(QuoteCase{"in.wav", "\"in.wav\""}, QuoteCase{"", "\"\""},
                      // Syntax of cmd is plain text inside quotes.
                      QuoteCase{"a b&c|d^e(f)g<h>i!j;k,l=m@n", "\"a b&c|d^e(f)g<h>i!j;k,l=m@n\""},
                      QuoteCase{"C:\\my dir\\in.wav", "\"C:\\my dir\\in.wav\""},
                      // Every % stands outside the quotes.
                      QuoteCase{"%OS%", "\"\"%\"OS\"%\"\""}, QuoteCase{"a%%b", "\"a\"%\"\"%\"b\""},
                      // Backslashes before a quote we close are doubled for the runtime.
                      QuoteCase{"dir\\%x", "\"dir\\\\\"%\"x\""},
                      QuoteCase{"a\\\\%", "\"a\\\\\\\\\"%\"\""},
                      // Cannot be passed at all.
                      QuoteCase{"a\"b", std::nullopt}, QuoteCase{"\"", std::nullopt},
                      QuoteCase{"dir\\", std::nullopt}, QuoteCase{"%dir\\", std::nullopt},
                      QuoteCase{"line\nend", std::nullopt}, QuoteCase{"tab\there", std::nullopt}));

TEST(CmdCommandLine, JoinsTheStagesWithPipesAndQuotesEveryWord) {
  FeatureParams params;
  params.mfccDim = 12;
  const std::vector<ToolStage> stages = buildToolChain("in 100%.wav", params, "my tools");
  EXPECT_EQ(cmdCommandLine(stages, ".\\.tmp.mfcc.x", {"e1", "e2", "e3", "e4"}),
            "cmd.exe /d /c \""
            "\"my tools\\wavdump\" \"-1\" \"-f\" \"in 100\"%\".wav\" 2>\"e1\" | "
            "\"my tools\\frame\" \"-l\" \"4096\" \"-p\" \"256\" 2>\"e2\" | "
            "\"my tools\\window\" \"-l\" \"4096\" \"-n\" \"1\" 2>\"e3\" | "
            "\"my tools\\mfcc\" \"-l\" \"4096\" \"-f\" \"44\" \"-m\" \"12\" \"-n\" \"12\" "
            "\"-c\" \"15\" \"-w\" \"0\" 2>\"e4\" >\".\\.tmp.mfcc.x\"\"");
}

TEST(BuildToolChain, JoinsFolderAndNameWithABackslash) {
  // A trailing separator gets a second one.
  const std::vector<ToolStage> stages = buildToolChain("in.wav", FeatureParams{}, "tools\\");
  EXPECT_EQ(stages[0].path, "tools\\\\wavdump");
  EXPECT_EQ(stages[3].path, "tools\\\\mfcc");
}

struct RefusalCase {
  std::string toolDir;
  std::string wavFile;
  std::string diagnostic;
};

class RefusedPathTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedPathTest, NamesThePathAndWhy) {
  const std::vector<ToolStage> stages =
      buildToolChain(GetParam().wavFile, FeatureParams{}, GetParam().toolDir);
  try {
    cmdCommandLine(stages, ".\\.tmp.mfcc.x", {"e1", "e2", "e3", "e4"});
    FAIL() << "not refused";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), GetParam().diagnostic);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPathTest,
    ::testing::Values(
        RefusalCase{"tools", "say \"a\".wav",
                    "makeMFCC(): cannot pass say \"a\".wav to cmd.exe: it contains a double quote"},
        RefusalCase{"tools", "folder\\",
                    "makeMFCC(): cannot pass folder\\ to cmd.exe: it ends in a backslash"},
        RefusalCase{"to\"ols", "in.wav",
                    "makeMFCC(): cannot pass to\"ols\\wavdump to cmd.exe: it contains a double "
                    "quote"}));

}  // namespace
}  // namespace vowelstart
