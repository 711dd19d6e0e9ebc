/*
 * Checks how the arguments of vowelstart-corpus become a CorpusOptions, or a message that says why
 * they cannot. Each test goes through the local parse helper, which puts the program name in front
 * and returns the options together with an optional problem. The accepted command lines are
 * checked field by field: values given, defaults, and options that override earlier ones. The
 * refused ones are a table of arguments and exact messages. Nothing is run or opened by the tests
 * themselves; they look only at the parsed result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus_cli/corpus_options.h"

namespace vowelstart {
namespace {

ParsedCorpusOptions parse(std::vector<std::string> args) {
  // The parser expects the program name first and does not count it as a PATH: with no other
  // argument it still answers "no PATH given". The vector is taken by value, so a case's own
  // arguments stay unchanged.
  args.insert(args.begin(), "vowelstart-corpus");
  return parseCorpusOptions(args);
}

TEST(CorpusOptions, ReadsEveryOption) {
  // The values differ from the defaults checked in the next test, such as tier words for phones
  // and 0.25 for 0.5, so an option that was read but dropped would show. The "--" at the end makes
  // "-b.wav" a path, not an unknown option.
  const ParsedCorpusOptions parsed = parse({"-l",
                                            "1024",
                                            "-p",
                                            "128",
                                            "-m",
                                            "12",
                                            "-t",
                                            "0.6",
                                            "-s1",
                                            "50",
                                            "-s2",
                                            "5",
                                            "-d",
                                            "tools",
                                            "-o",
                                            "out.csv",
                                            "-j",
                                            "3",
                                            "--tier",
                                            "words",
                                            "--at",
                                            "0.25",
                                            "--vowels",
                                            "ipa",
                                            "--textgrids",
                                            "copies",
                                            "--onset-tier",
                                            "start",
                                            "--report",
                                            "page.html",
                                            "--report-limit",
                                            "500",
                                            "--shard",
                                            "2/3",
                                            "--no-progress",
                                            "a",
                                            "--",
                                            "-b.wav"});
  // Stops the test here if the line was refused, so that the message is shown and not a list of
  // fields that differ.
  ASSERT_EQ(parsed.problem, std::nullopt);
  const CorpusOptions& o = parsed.options;
  EXPECT_EQ(o.analysis.features.frameLength, 1024);
  EXPECT_EQ(o.analysis.features.framePeriod, 128);
  EXPECT_EQ(o.analysis.features.mfccDim, 12);
  // The f matters: 0.6 as a double differs from the float nearest to it, so a value held as a
  // float would not equal a plain 0.6.
  EXPECT_EQ(o.analysis.search.thresholdCoef, 0.6f);
  EXPECT_EQ(o.analysis.search.searchRange1, 50);
  EXPECT_EQ(o.analysis.search.searchRange2, 5);
  EXPECT_EQ(o.toolDir, "tools");
  EXPECT_EQ(o.output, "out.csv");
  EXPECT_EQ(o.jobs, 3u);
  EXPECT_EQ(o.choice.tier, "words");
  EXPECT_FALSE(o.choice.pointTier);
  EXPECT_EQ(o.choice.at, 0.25);
  // The default set takes both of these labels, so the refusal of AA1 on the next line is what
  // shows that --vowels replaced it.
  EXPECT_TRUE(o.choice.vowels.matches("iː"));
  EXPECT_FALSE(o.choice.vowels.matches("AA1"));
  EXPECT_EQ(o.textgrids, "copies");
  EXPECT_EQ(o.onsetTier, "start");
  EXPECT_EQ(o.report, "page.html");
  EXPECT_EQ(o.reportLimit, 500u);
  // Shards count from 1, so "2/3" is the second of three and is kept as written.
  EXPECT_EQ(o.shard.index, 2u);
  EXPECT_EQ(o.shard.count, 3u);
  EXPECT_EQ(o.progress, ProgressMode::off);
  // Paths keep the order of the command line, and the "--" itself is not among them.
  EXPECT_EQ(o.paths, (std::vector<std::string>{"a", "-b.wav"}));
}

TEST(CorpusOptions, DefaultsAreVowelstartsAndThePhonesTier) {
  const ParsedCorpusOptions parsed = parse({"corpus"});
  ASSERT_EQ(parsed.problem, std::nullopt);
  const CorpusOptions& o = parsed.options;
  // Compared with a fresh FeatureParams, not with a number, so the test still holds if
  // vowelstart's own default changes.
  EXPECT_EQ(o.analysis.features.frameLength, FeatureParams{}.frameLength);
  EXPECT_EQ(o.analysis.search.thresholdCoef, SearchParams{}.thresholdCoef);
  EXPECT_EQ(o.choice.tier, "phones");
  EXPECT_EQ(o.choice.at, 0.5);
  EXPECT_TRUE(o.choice.vowels.matches("AA1") && o.choice.vowels.matches("ɑː"));
  // 0 stands for "not given". It cannot be mistaken for a user's value, since "-j 0" is refused,
  // as is "--report-limit 0" for the limit below.
  EXPECT_EQ(o.jobs, 0u);
  EXPECT_EQ(o.progress, ProgressMode::automatic);
  // Without --shard two neighbouring positions are both taken, which no shard of two or more would
  // do.
  EXPECT_TRUE(o.shard.takes(1) && o.shard.takes(2));
  EXPECT_EQ(o.report, std::nullopt);
  EXPECT_EQ(o.reportLimit, 0u);
}

TEST(CorpusOptions, RecommendedIsVowelstartsAndLaterOptionsOverrideIt) {
  CorpusOptions o = parse({"--recommended", "a"}).options;
  EXPECT_EQ(o.analysis.refinement, Refinement::recommended);
  EXPECT_EQ(o.analysis.features.frameLength, 1024);
  EXPECT_EQ(o.analysis.search.thresholdCoef, 0.6f);
  // Here -l replaces the 1024 that --recommended set, while the threshold stays at 0.6. A later -r
  // does not take the refinement back to standard, though alone it asks for just that.
  o = parse({"--recommended", "-l", "2048", "-r", "a"}).options;
  EXPECT_EQ(o.analysis.refinement, Refinement::recommended);
  EXPECT_EQ(parse({"-r", "a"}).options.analysis.refinement, Refinement::standard);
  EXPECT_EQ(parse({"a"}).options.analysis.refinement, std::nullopt);
  // Still the options of the line with "-l 2048": the two parses just above are temporaries and
  // leave them alone.
  EXPECT_EQ(o.analysis.features.frameLength, 2048);
  EXPECT_EQ(o.analysis.search.thresholdCoef, 0.6f);
}

struct Refusal {
  // Without the program name, which parse adds.
  std::vector<std::string> args;
  std::string problem;
};

class CorpusOptionsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CorpusOptionsRefusal, SaysWhatIsWrong) {
  // The whole message must agree. An accepted line has no problem, and an empty optional equals no
  // string, so it fails here too.
  EXPECT_EQ(parse(GetParam().args).problem, GetParam().problem);
}

// Most lines carry the path "a" so that the fault under test is the one reported and not a missing
// PATH. Limits are tried just outside: "-s2 6" against "-s1 5", and shard 4 of 3. The cases have
// no names, so GoogleTest numbers them, and one added in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CorpusOptionsRefusal,
    ::testing::Values(
        Refusal{{}, "no PATH given"}, Refusal{{"-x", "a"}, "unknown option -x"},
        Refusal{{"a", "-x"}, "unknown option -x"}, Refusal{{"a", "-l"}, "-l needs a value"},
        Refusal{{"-l", "1k", "a"}, "-l needs a whole number, not '1k'"},
        Refusal{{"-t", "0,5", "a"}, "-t needs a number, not '0,5'"},
        Refusal{{"-p", "0", "a"}, "-p 0: the frame period must be at least 1"},
        Refusal{{"-s1", "5", "-s2", "6", "a"}, "-s2 6: must not exceed -s1 5"},
        Refusal{{"-j", "0", "a"}, "-j needs at least 1, not 0"},
        Refusal{{"--at", "1.5", "a"}, "--at needs a fraction from 0 to 1, not 1.5"},
        Refusal{{"--shard", "4/3", "a"}, "--shard needs K/N with 1 <= K <= N, not '4/3'"},
        Refusal{{"--points", "p.csv", "a"}, "give either PATHs or --points FILE, not both"},
        Refusal{{"--points", "p.csv", "--textgrids", "out"},
                "--textgrids copies the input TextGrids; --points has none"},
        Refusal{{"--textgrid", "a.TextGrid", "a.wav", "b.wav"},
                "--textgrid names the TextGrid of one recording: give that one file"},
        Refusal{{"--textgrid", "a.TextGrid", "--points", "p.csv"},
                "--textgrid names the TextGrid of one recording: give that one file"},
        Refusal{{"--join", "--report", "page.html", "t1.csv"},
                "--join takes tables, and no --points, --textgrids, --report or --resume"},
        Refusal{{"a", "--report"}, "--report needs a value"},
        Refusal{{"--report", "p.html", "--report-limit", "0", "a"},
                "--report-limit needs at least 1, not 0"},
        Refusal{{"--drop", "wrong", "t.csv"},
                "--drop leaves out marked rows: it needs --marks FILE"},
        Refusal{{"--marks", "m.csv", "--drop", "wrong,maybe", "t.csv"},
                "--drop takes right, wrong or unsure, or several joined by commas, not "
                "'wrong,maybe'"},
        Refusal{{"--marks", "m.csv", "t1.csv", "t2.csv"},
                "--marks FILE takes the one table the marks were made on, and nothing else"},
        Refusal{{"--report-limit", "10", "a"},
                "--report-limit limits the page of --report FILE, which is not asked for"}));

TEST(CorpusOptions, ABrokenPatternNamesTheOption) {
  const std::optional<std::string> problem = parse({"--vowels", "(", "a"}).problem;
  // Must come before the next line, which reads through the optional: that is undefined when it is
  // empty.
  ASSERT_TRUE(problem);
  // Only the start is fixed, so the wording of the pattern's own error can change without breaking
  // this test.
  EXPECT_EQ(problem->rfind("--vowels: ", 0), 0u) << *problem;
}

}  // namespace
}  // namespace vowelstart
