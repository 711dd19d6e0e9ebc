// The Praat plugin's forms write the analysis's defaults out again, as Praat
// needs them: each must be the value the programs take without options.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/analysis.h"

namespace vowelstart {
namespace {

std::string text(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string fileText(const std::string& name) {
  // A file that cannot be opened yields an empty string here, which expectEvery() reports as
  // missing.
  std::ifstream in(std::string(PLUGIN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Default {
  std::string name;   // the field as the scripts spell it, before its value
  std::string value;  // the analysis's default
};

// The order matters: the settings procedure's test pairs these entries with its own variable names
// by index.
std::vector<Default> defaults() {
  const Analysis analysis;
  return {
      {"Frame_length", std::to_string(analysis.features.frameLength)},
      {"Frame_period", std::to_string(analysis.features.framePeriod)},
      {"MFCC_dimension", std::to_string(analysis.features.mfccDim)},
      {"Threshold_coefficient", text(analysis.search.thresholdCoef)},
      {"Wide_search_range", std::to_string(analysis.search.searchRange1)},
      {"Narrow_search_range", std::to_string(analysis.search.searchRange2)},
  };
}

// Every number written after `prefix` in the file; at least one must be.
void expectEvery(const std::string& file, const std::string& prefix, const std::string& value) {
  const std::string content = fileText(file);
  ASSERT_FALSE(content.empty()) << file << " is missing";
  // The prefix becomes part of the pattern, and the number must stay group 1, so a prefix that
  // needs alternatives has to use (?:...).
  const std::regex pattern(prefix + R"(([-0-9.]+))");
  int found = 0;
  for (auto match = std::sregex_iterator(content.begin(), content.end(), pattern);
       match != std::sregex_iterator(); ++match, ++found)
    EXPECT_EQ((*match)[1].str(), value) << file << ": " << match->str();
  EXPECT_GT(found, 0) << file << " has no '" << prefix << "'";
}

TEST(PraatPluginDefaults, FormsHoldTheAnalysisDefaults) {
  for (const char* form : {"find_onsets.praat", "find_onsets_in_folder.praat"}) {
    for (const Default& field : defaults())
      expectEvery(form, "(?:natural|positive) " + field.name + " ", field.value);
  }
}

TEST(PraatPluginDefaults, SettingsProcedureHoldsTheAnalysisDefaults) {
  const std::vector<std::string> variables = {"vs_l", "vs_p", "vs_m", "vs_t", "vs_s1", "vs_s2"};
  const std::vector<Default> values = defaults();
  // The newline and two spaces tie the match to an assignment that opens an indented line.
  for (std::size_t i = 0; i < variables.size(); ++i)
    expectEvery("vowelstart.proc", "\n  " + variables[i] + " = ", values[i].value);
}

TEST(PraatPluginDefaults, DefaultsChoiceNamesTheAnalysisDefaults) {
  const Analysis analysis;
  const std::string label = "Defaults \\(-l " + std::to_string(analysis.features.frameLength) +
                            " -t " + text(analysis.search.thresholdCoef) + "\\)";
  for (const char* file : {"find_onsets.praat", "find_onsets_dialog.praat",
                           "find_onsets_in_folder.praat", "find_onsets_in_folder_dialog.praat"}) {
    const std::string content = fileText(file);
    EXPECT_TRUE(std::regex_search(content, std::regex(label))) << file;
    // No other "Defaults (...)" choice beside it.
    const std::regex anyDefaults(R"(Defaults \(-l)");
    // Counts the matches of the looser pattern, so a second choice with other numbers fails too.
    EXPECT_EQ(std::distance(std::sregex_iterator(content.begin(), content.end(), anyDefaults),
                            std::sregex_iterator()),
              1)
        << file;
  }
}

}  // namespace
}  // namespace vowelstart
