// The report's parts: the spectrogram and the sound a card stores, the
// stored levels, and a card's data, which is its row's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "corpus_cli/measure.h"
#include "corpus_cli/report.h"
#include "corpus_cli/report_assets.h"
#include "files.h"
#include "samples/point_samples.h"
#include "samples/report_picture.h"
#include "tools/wav/wav_input.h"
#include "wav_fixture.h"

namespace vowelstart {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::size_t kStretch = ReportPicture::kSpanSamples + 2 * ReportPicture::kMarginSamples;

std::vector<float> tone(double hz, double amplitude) {
  std::vector<float> samples(kStretch);
  for (std::size_t n = 0; n < samples.size(); ++n)
    samples[n] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 44100));
  return samples;
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) ADD_FAILURE() << "not base64: " << c;
    group = group << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits & 255));
    }
  }
  return bytes;
}

// The attributes of the first element in `html` that has `data-wav`.
std::map<std::string, std::string> cardAttributes(const std::string& html) {
  std::map<std::string, std::string> attributes;
  const std::string tag = html.substr(0, html.find('>'));
  const std::regex attribute(R"re(([a-z-]+)="([^"]*)")re");
  for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attribute);
       it != std::sregex_iterator(); ++it)
    attributes[(*it)[1]] = (*it)[2];
  return attributes;
}

class PureTone : public ::testing::TestWithParam<double> {};

// Every column's loudest row is the tone's bin, and the levels reach 255.
TEST_P(PureTone, PeaksInItsRowInEveryColumn) {
  const double hz = GetParam();
  const ReportPicture picture = reportPictureOf(tone(hz, 8000));
  ASSERT_EQ(picture.levels.size(),
            static_cast<std::size_t>(ReportPicture::kColumns * ReportPicture::kRows));
  const int expected = static_cast<int>(std::lround(hz / reportRowHz(1)));
  for (int column = 0; column < ReportPicture::kColumns; ++column) {
    const auto first =
        picture.levels.begin() + static_cast<std::ptrdiff_t>(column * ReportPicture::kRows);
    const auto loudest = std::max_element(first, first + ReportPicture::kRows);
    EXPECT_EQ(loudest - first, expected) << "column " << column;
    EXPECT_GE(*loudest, 250) << "column " << column;
  }
}

INSTANTIATE_TEST_SUITE_P(Hz, PureTone, ::testing::Values(250.0, 1000.0, 2000.0, 3500.0, 4900.0));

TEST(ReportPicture, SilenceIsBlankNotAmplifiedNoise) {
  std::vector<float> quiet(kStretch, 0.0f);
  for (std::size_t n = 0; n < quiet.size(); n += 7) quiet[n] = 0.5f;
  const ReportPicture picture = reportPictureOf(quiet);
  for (const std::uint8_t level : picture.levels) ASSERT_EQ(level, 0);
}

// The stored sound is the stretch at 16 kHz: a 1 kHz tone comes back with
// its amplitude and its period of 16 samples, within μ-law's steps.
TEST(ReportPicture, StoresTheSoundAt16kHz) {
  const double amplitude = 8000;
  const ReportPicture picture = reportPictureOf(tone(1000, amplitude));
  ASSERT_EQ(picture.audio.size(), ReportPicture::kAudioSamples);
  const double shift = 2 * std::numbers::pi * 1000 * ReportPicture::kMarginSamples / 44100.0;
  for (std::size_t n = 100; n + 100 < picture.audio.size(); ++n) {
    const double expected =
        amplitude * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(n) / 16000 + shift);
    EXPECT_NEAR(sampleOfMuLaw(picture.audio[n]), expected, 0.04 * amplitude + 20) << n;
  }
}

TEST(ReportLevels, RoundTripWithinHalfAStep) {
  const double top = 90;
  const double step = ReportPicture::kDynamicRangeDb / 255;
  for (double db = top - ReportPicture::kDynamicRangeDb; db <= top; db += 0.37)
    EXPECT_NEAR(dbOfLevel(levelOfDb(db, top), top), db, step / 2 + 1e-9) << db;
  EXPECT_EQ(levelOfDb(top - 80, top), 0);
  EXPECT_EQ(levelOfDb(top, top), 255);
  for (int level = 0; level < 256; ++level) {
    const auto byte = static_cast<std::uint8_t>(level);
    EXPECT_EQ(levelOfDb(dbOfLevel(byte, top), top), byte);
    // 128, a negative zero, reads as zero and is written as 0.
    EXPECT_EQ(muLawOf(sampleOfMuLaw(byte)), level == 128 ? 0 : byte) << level;
  }
}

TEST(ReportLevels, Base64RoundTripsEveryByteAndLength) {
  EXPECT_EQ(base64(std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a'}), "Zm9vYmE=");
  EXPECT_EQ(base64(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256 + 2; ++i) {
    EXPECT_EQ(fromBase64(base64(bytes)), bytes) << bytes.size();
    bytes.push_back(static_cast<std::uint8_t>((i * 37) & 255));
  }
  const ReportPicture picture = reportPictureOf(tone(700, 3000));
  EXPECT_EQ(fromBase64(base64(picture.levels)), picture.levels);
}

corpus::VowelRow measuredRow() {
  corpus::VowelRow row;
  row.wav = EXAMPLE_WAV_SHOWN;
  row.textgrid = "vowels.TextGrid";
  row.tier = "ann - phones";
  row.item = 12;
  row.label = "AA1";
  row.start = 0.15;
  row.end = 0.43;
  row.point = 0.29;
  row.onset = "0.156735";
  row.status = corpus::RowStatus::Ok;
  return row;
}

// A card carries its row's table text, and the picture and sound of that
// row's recording around that row's onset.
TEST(ReportCard, HoldsItsRowsDataAndPicture) {
  corpus::RecordingRows recording;
  recording.wav = EXAMPLE_WAV;
  recording.rows = {measuredRow()};
  const MeasuredStart start{0.156735, 0.16};
  const std::vector<std::optional<MeasuredStart>> starts = {start};
  const RecordingSamples samples =
      readPointSamples(EXAMPLE_WAV, {*recording.rows[0].point}, FeatureParams{}, SearchParams{},
                       Refinement::standard, /*pictures=*/true);
  Analysis refined;
  refined.refineStarts();
  const std::string html = reportCards(recording, starts, refined, samples);
  const auto attributes = cardAttributes(html);
  EXPECT_EQ(attributes.at("data-wav"), EXAMPLE_WAV_SHOWN);
  EXPECT_EQ(attributes.at("data-item"), "12");
  EXPECT_EQ(attributes.at("data-onset"), "0.156735");
  EXPECT_EQ(attributes.at("data-label"), "AA1");
  EXPECT_EQ(attributes.at("data-tier"), "ann - phones");
  EXPECT_EQ(attributes.at("data-start"), "0.15");
  EXPECT_EQ(attributes.at("data-point"), "0.29");
  EXPECT_EQ(attributes.at("data-found"), "0.16");
  EXPECT_EQ(attributes.at("data-status"), "ok");
  EXPECT_EQ(std::stod(attributes.at("data-first")), 0.156735 - 0.15);
  const ReportPicture picture = reportPicture(EXAMPLE_WAV, 0.156735 - 0.15);
  EXPECT_EQ(fromBase64(attributes.at("data-spec")), picture.levels);
  EXPECT_EQ(fromBase64(attributes.at("data-audio")), picture.audio);
  EXPECT_THAT(html, HasSubstr("+6.7 ms"));
  // The vowel is loud there: the picture is not blank.
  EXPECT_GT(*std::max_element(picture.levels.begin(), picture.levels.end()), 250);
}

TEST(ReportCard, AnErrorRowHasItsMessageAndNoPicture) {
  corpus::VowelRow row = measuredRow();
  row.onset.clear();
  row.status = corpus::RowStatus::Error;
  row.message = "point 9 s lies beyond the end of the recording (3.04 s)";
  const std::string html = reportCard(row, std::nullopt, false, nullptr);
  const auto attributes = cardAttributes(html);
  EXPECT_EQ(attributes.at("data-status"), "error");
  EXPECT_EQ(attributes.at("data-onset"), "");
  EXPECT_EQ(attributes.count("data-spec"), 0u);
  EXPECT_THAT(html, HasSubstr("class=\"card error\""));
  EXPECT_THAT(html, HasSubstr("<p class=\"message\">" + row.message + "</p>"));
  EXPECT_THAT(html, Not(HasSubstr("<canvas")));
}

struct OddText {
  std::string raw;
  std::string escaped;
};

class OddLabels : public ::testing::TestWithParam<OddText> {};

// Labels and names are text wherever the card puts them, never markup.
TEST_P(OddLabels, AppearAsText) {
  corpus::VowelRow row = measuredRow();
  row.label = GetParam().raw;
  row.wav = "folder/" + GetParam().raw + ".wav";
  row.status = corpus::RowStatus::Error;
  row.message = "cannot read " + GetParam().raw;
  const std::string html = reportCard(row, std::nullopt, false, nullptr);
  EXPECT_THAT(html, HasSubstr("data-label=\"" + GetParam().escaped + "\""));
  EXPECT_THAT(html, HasSubstr("<span class=\"label\">" + GetParam().escaped + "</span>"));
  EXPECT_THAT(html, HasSubstr("cannot read " + GetParam().escaped + "</p>"));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_EQ(std::count(html.begin(), html.end(), '"') % 2, 0);
}

INSTANTIATE_TEST_SUITE_P(Labels, OddLabels,
                         ::testing::Values(OddText{"ɑː", "ɑː"},
                                           OddText{"say \"ah\"", "say &quot;ah&quot;"},
                                           OddText{"a<b", "a&lt;b"},
                                           OddText{"it's &amp;", "it&#39;s &amp;amp;"},
                                           OddText{"<script>alert(1)</script>",
                                                   "&lt;script&gt;alert(1)&lt;/script&gt;"}));

// The page asks for nothing outside itself, and its script and style cannot
// end their elements early.
TEST(ReportPage, IsSelfContained) {
  const std::string page = reportPageHead() + reportPageTail();
  for (const char* outside : {"http:", "https:", "src=", "href=", "url(", "@import", "//cdn"})
    EXPECT_THAT(page, Not(HasSubstr(outside))) << outside;
  EXPECT_THAT(page, HasSubstr("Content-Security-Policy\" content=\"default-src 'none'"));
  EXPECT_THAT(std::string(kReportJs), Not(HasSubstr("</")));
  EXPECT_THAT(std::string(kReportCss), Not(HasSubstr("</")));
  EXPECT_THAT(page, HasSubstr(kReportJs));
  EXPECT_THAT(page, HasSubstr(kReportCss));
}

// --- the pictures of a measured recording ---------------------------------------

// The example at 16 kHz (every 44.1 kHz sample nearest below): a recording
// that is resampled when read.
std::string exampleAt16kHz() {
  wav::WavInput input(EXAMPLE_WAV, 1);
  std::vector<float> all;
  std::vector<float> block;
  while (input.reader().readBlock(block) > 0) all.insert(all.end(), block.begin(), block.end());
  std::vector<int> samples;
  for (std::size_t n = 0; n * 44100 / 16000 < all.size(); ++n)
    samples.push_back(static_cast<int>(std::lround(all[n * 44100 / 16000])));
  using namespace wav_fixture;
  return riff({{"fmt ", fmtBody(1, 1, 16, 16000)}, data(pcm16(samples))});
}

struct MeasuredSetting {
  const char* name;
  int searchRange1;
  bool refine;
  Refinement refinement;
};

class MeasuredPictures : public ::testing::TestWithParam<MeasuredSetting> {};

// Read once with the measuring, the samples give every measured start the
// picture a read of its own gives, from the recording's first milliseconds
// to its last, the point measured with the others (their stretches merged)
// or alone (its stretch on its own); and reading them leaves the starts as
// they are.
TEST_P(MeasuredPictures, AreThoseOfReadsOfTheirOwn) {
  const MeasuredSetting& setting = GetParam();
  const test_support::ScratchDir dir;
  const std::string path = (dir.path() / "vowels16.wav").string();
  test_support::writeFile(path, exampleAt16kHz());
  corpus::RecordingRows pending;
  pending.wav = path;
  for (double point = 0.01; point < 3.04; point += 0.15) {
    corpus::VowelRow row;
    row.wav = path;
    row.point = point;
    pending.rows.push_back(row);
  }
  SearchParams search;
  search.searchRange1 = setting.searchRange1;
  search.searchRange2 = std::min(search.searchRange2, setting.searchRange1);
  Measurer measurer(FeatureParams{}, search, setting.refine, setting.refinement, std::nullopt,
                    nullptr);
  corpus::RecordingRows plain = pending;
  const std::vector<std::optional<MeasuredStart>> plainStarts = measurer.measure(plain);
  corpus::RecordingRows together = pending;
  RecordingSamples samples;
  const std::vector<std::optional<MeasuredStart>> starts = measurer.measure(together, &samples);
  ASSERT_EQ(starts.size(), pending.rows.size());
  std::size_t moved = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::string point = "point " + std::to_string(*pending.rows[i].point);
    ASSERT_TRUE(starts[i]) << together.rows[i].message;
    EXPECT_EQ(together.rows[i].onset, plain.rows[i].onset) << point;
    EXPECT_EQ(starts[i]->foundSec, plainStarts[i]->foundSec) << point;
    if (starts[i]->startSec != starts[i]->foundSec) ++moved;
    const double firstSec = reportFirstSec(starts[i]->startSec);
    const ReportPicture own = reportPicture(path, firstSec);
    const ReportPicture merged = reportPicture(samples, firstSec);
    EXPECT_EQ(merged.levels, own.levels) << point;
    EXPECT_EQ(merged.audio, own.audio) << point;

    corpus::RecordingRows single = pending;
    single.rows = {pending.rows[i]};
    RecordingSamples singleSamples;
    const std::optional<MeasuredStart> start = measurer.measure(single, &singleSamples).at(0);
    ASSERT_TRUE(start) << single.rows[0].message;
    EXPECT_EQ(single.rows[0].onset, plain.rows[i].onset) << point;
    const ReportPicture alone = reportPicture(singleSamples, firstSec);
    EXPECT_EQ(alone.levels, own.levels) << point;
    EXPECT_EQ(alone.audio, own.audio) << point;
  }
  if (setting.refine) {
    EXPECT_GT(moved, 0u);  // refined pictures were among them
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MeasuredPictures,
    ::testing::Values(MeasuredSetting{"found", 100, false, Refinement::standard},
                      MeasuredSetting{"narrow", 2, false, Refinement::standard},
                      MeasuredSetting{"refined", 100, true, Refinement::standard},
                      MeasuredSetting{"narrow_recommended", 2, true, Refinement::recommended},
                      MeasuredSetting{"recommended", 100, true, Refinement::recommended}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vowelstart
