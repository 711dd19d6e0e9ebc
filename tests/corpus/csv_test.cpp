/*
 * Checks the CSV writer and parser against each other and against fixed text. Single fields and
 * malformed inputs are tables of cases, each run by one parameterized test, while two plain tests
 * cover a whole round trip and the accepted line ends. Records are compared by their fields and by
 * the line they start on, since error messages point users to that line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus/csv.h"
#include "corpus/error.h"

namespace vowelstart::corpus {
namespace {

using ::testing::ElementsAre;

struct FieldCase {
  const char* name;
  std::string text;
  std::string field;
};

class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTest, QuotesOnlyWhatMustBeQuoted) {
  EXPECT_EQ(csvField(GetParam().text), GetParam().field);
}

// A comma, a quote or either line end character calls for quotes. Inner quotes are doubled as
// well, so say "ah" gains two outer quotes and two doubled ones.
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvFieldTest,
    ::testing::Values(FieldCase{"Plain", "spk1/a b.wav", "spk1/a b.wav"},
                      FieldCase{"Empty", "", ""},
                      FieldCase{"Unicode", "\xc9\x91\xcb\x90", "\xc9\x91\xcb\x90"},
                      FieldCase{"Comma", "a,b", "\"a,b\""},
                      FieldCase{"Quote", "say \"ah\"", "\"say \"\"ah\"\"\""},
                      FieldCase{"LineFeed", "a\nb", "\"a\nb\""},
                      FieldCase{"CarriageReturn", "a\rb", "\"a\rb\""}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(Csv, RecordsReadBackAsWritten) {
  const std::vector<std::vector<std::string>> table = {
      {"wav", "label", "note"},
      {"d\xc3\xadr/a,b.wav", "\xc9\x91\xcb\x90", "say \"ah\", then\r\nstop"},
      {"", "\"", "line\nend"},
      {"\xf0\x9f\x8e\xa4", ",", ""}};
  std::string text;
  for (const auto& fields : table) text += csvRecord(fields);
  // The empty field is written as nothing, and the lone quote as four: two around it and two for
  // itself.
  EXPECT_EQ(csvRecord(table[2]), ",\"\"\"\",\"line\nend\"\r\n");
  const std::vector<CsvRecord> records = parseCsv(text, "t.csv");
  ASSERT_EQ(records.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(records[i].fields, table[i]);
  EXPECT_THAT((std::vector<std::size_t>{records[0].line, records[1].line, records[2].line,
                                        records[3].line}),
              ElementsAre(1u, 2u, 4u, 6u));
}

TEST(Csv, ReadsAByteOrderMarkLineEndsOfEveryKindAndSkipsEmptyLines) {
  const std::vector<CsvRecord> records =
      parseCsv("\xef\xbb\xbfwav,point\r\na.wav,0.5\n\nb.wav,1\rc.wav,2", "t.csv");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_THAT(records[0].fields, ElementsAre("wav", "point"));
  EXPECT_THAT(records[3].fields, ElementsAre("c.wav", "2"));
  EXPECT_EQ(records[2].line, 4u);
  EXPECT_EQ(records[3].line, 5u);
}

struct BadCsvCase {
  const char* name;
  std::string text;
  std::string message;
};

class MalformedCsvTest : public ::testing::TestWithParam<BadCsvCase> {};

TEST_P(MalformedCsvTest, IsRefusedWithFileAndLine) {
  try {
    parseCsv(GetParam().text, "in/p.csv");
    // Without this, text that parses would pass, as the only expectation stands in the handler.
    FAIL() << "parsed";
  } catch (const CorpusError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedCsvTest,
    ::testing::Values(
        BadCsvCase{"UnclosedQuote", "wav,point\n\"a.wav,1\n2\n",
                   "in/p.csv:2: expected a closing quote for the field that starts on this "
                   "line, found the end of the file"},
        BadCsvCase{"TextAfterQuote", "wav,point\n\"a\"b.wav,1\n",
                   "in/p.csv:2: expected a comma or a line end after the closing quote of the "
                   "field \"a\" (a quote inside a field is written twice)"},
        BadCsvCase{"NotUtf8", "wav,point\ncaf\xe9.wav,1\n",
                   "in/p.csv:2: the text is not UTF-8; save the file as UTF-8 text"}),
    [](const ::testing::TestParamInfo<BadCsvCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart::corpus
