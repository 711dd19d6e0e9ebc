// The report's parts: the spectrogram and the sound a card stores, the
// stored levels, and a card's data, which is its row's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <regex>
#include <stdexcept>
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

// Follows the report's data from raw samples to finished HTML. Tones made here become pictures,
// whose levels are packed as greys and whose sound is coded as ADPCM; both reach a card as base64
// attributes, which fromBase64() and cardAttributes() read back without the report's own code.
// Other tests cover which cards are kept, how joined cards are split and how odd text is escaped.
// The last ones compare pictures from samples kept during measuring with pictures from separate
// reads. kStretch is the input length of one picture: its span with a margin on both sides.
constexpr std::size_t kStretch = ReportPicture::kSpanSamples + 2 * ReportPicture::kMarginSamples;

// The samples are at 44.1 kHz and the phase is 0 at the first one, which lies in the margin and
// not at the start of the picture's span.
std::vector<float> tone(double hz, double amplitude) {
  std::vector<float> samples(kStretch);
  for (std::size_t n = 0; n < samples.size(); ++n)
    samples[n] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 44100));
  return samples;
}

// Each digit adds 6 bits to the group, and a byte leaves as soon as 8 are there. For "Zg==", Z is
// 25 and g is 32: the group becomes 25 * 64 + 32 = 1632 with 12 bits, and 1632 >> 4 = 102 is the
// letter f. The 4 bits left over are padding and are dropped at the '='.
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
  // The search stops at the first '>', so the card's element must come first and no value in it
  // may hold a bare '>'. Values are returned as written, with their escapes still in place.
  const std::string tag = html.substr(0, html.find('>'));
  const std::regex attribute(R"re(([a-z-]+)="([^"]*)")re");
  for (auto it = std::sregex_iterator(tag.begin(), tag.end(), attribute);
       it != std::sregex_iterator(); ++it)
    attributes[(*it)[1]] = (*it)[2];
  return attributes;
}

// The parameter is the tone's frequency in Hz.
class PureTone : public ::testing::TestWithParam<double> {};

// Every column's loudest row is the tone's bin, and the levels reach 255.
TEST_P(PureTone, PeaksInItsRowInEveryColumn) {
  const double hz = GetParam();
  const ReportPicture picture = reportPictureOf(tone(hz, 8000));
  ASSERT_EQ(picture.levels.size(),
            static_cast<std::size_t>(ReportPicture::kColumns * ReportPicture::kRows));
  // Row 1's frequency serves as the spacing of the rows, which counts on them being even and
  // starting from 0 Hz at row 0.
  const int expected = static_cast<int>(std::lround(hz / reportRowHz(1)));
  for (int column = 0; column < ReportPicture::kColumns; ++column) {
    // Levels are stored column after column, the lowest frequency first, so a column is one
    // contiguous run of kRows bytes.
    const auto first =
        picture.levels.begin() + static_cast<std::ptrdiff_t>(column * ReportPicture::kRows);
    const auto loudest = std::max_element(first, first + ReportPicture::kRows);
    EXPECT_EQ(loudest - first, expected) << "column " << column;
    // The bound is a little below 255 because a column's own peak may be slightly under the level
    // that counts as the top.
    EXPECT_GE(*loudest, 250) << "column " << column;
  }
}

INSTANTIATE_TEST_SUITE_P(Hz, PureTone, ::testing::Values(250.0, 1000.0, 2000.0, 3500.0, 4900.0));

TEST(ReportPicture, SilenceIsBlankNotAmplifiedNoise) {
  std::vector<float> quiet(kStretch, 0.0f);
  // A half unit at every seventh sample keeps the input from being exactly zero. Scaling the
  // picture to its own loudest value would turn this into visible levels.
  for (std::size_t n = 0; n < quiet.size(); n += 7) quiet[n] = 0.5f;
  const ReportPicture picture = reportPictureOf(quiet);
  for (const std::uint8_t level : picture.levels) ASSERT_EQ(level, 0);
}

// The sound is the stretch at 16 kHz: a 1 kHz tone comes back with its
// amplitude and its period of 16 samples.
TEST(ReportPicture, HoldsTheSoundAt16kHz) {
  const double amplitude = 8000;
  const ReportPicture picture = reportPictureOf(tone(1000, amplitude));
  ASSERT_EQ(picture.sound.size(), ReportPicture::kAudioSamples);
  // The picture's sound begins after the margin, so the expected tone starts with the phase it has
  // reached by sample kMarginSamples.
  const double shift = 2 * std::numbers::pi * 1000 * ReportPicture::kMarginSamples / 44100.0;
  // A hundred samples at each end are left out of the comparison. Adding to n, rather than
  // subtracting from the unsigned size, keeps the bound from wrapping round.
  for (std::size_t n = 100; n + 100 < picture.sound.size(); ++n) {
    const double expected =
        amplitude * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(n) / 16000 + shift);
    // The tolerance is 1% of the amplitude and 2 units more, here 82; the stored samples are whole
    // numbers.
    EXPECT_NEAR(picture.sound[n], expected, 0.01 * amplitude + 2) << n;
  }
}

TEST(ReportLevels, RoundTripWithinHalfAStep) {
  const double top = 90;
  // 256 levels have 255 steps between them, so rounding to the nearest level loses at most half a
  // step. The 1e-9 covers floating-point error alone.
  const double step = ReportPicture::kDynamicRangeDb / 255;
  for (double db = top - ReportPicture::kDynamicRangeDb; db <= top; db += 0.37)
    EXPECT_NEAR(dbOfLevel(levelOfDb(db, top), top), db, step / 2 + 1e-9) << db;
  EXPECT_EQ(levelOfDb(top - 80, top), 0);
  EXPECT_EQ(levelOfDb(top, top), 255);
  // Going from a level to decibels and back must return the same level, which truncating instead
  // of rounding could miss by one. The greys lie 17 levels apart, since 15 * 17 = 255: level 8 is
  // nearest to grey 0, level 9 to grey 1.
  for (int level = 0; level < 256; ++level) {
    const auto byte = static_cast<std::uint8_t>(level);
    EXPECT_EQ(levelOfDb(dbOfLevel(byte, top), top), byte);
    // The nearest of the 16 greys.
    EXPECT_NEAR(greyOfLevel(byte) * 17.0, level, 8.5) << level;
  }
  EXPECT_EQ(greyOfLevel(0), 0);
  EXPECT_EQ(greyOfLevel(255), kGreys - 1);
}

// The name labels the case in the test's output; the levels are what gets packed.
struct GreysCase {
  const char* name;
  std::vector<std::uint8_t> levels;
};

class PackedGreys : public ::testing::TestWithParam<GreysCase> {};

// Each level comes back as its grey, whatever the runs of blank.
TEST_P(PackedGreys, UnpackToTheLevelsGreys) {
  // The expected greys are worked out level by level, apart from the packing. Unpacking is told
  // how many greys to return.
  const std::vector<std::uint8_t>& levels = GetParam().levels;
  std::vector<std::uint8_t> greys;
  for (const std::uint8_t level : levels) greys.push_back(greyOfLevel(level));
  EXPECT_EQ(unpackedGreys(packedGreys(levels), levels.size()), greys);
}

// Zeros in runs of 1 to 40 are each closed by a level of 6 times the run's length. The first
// closing level, 6, is itself grey 0, so the first blank stretch is 1 + 1 + 2 = 4 long; from 12 on
// the closing levels are visible. The lengths pass both 16 and 32, where a blank run needs another
// byte.
std::vector<std::uint8_t> runsOfBlank() {
  std::vector<std::uint8_t> levels;
  for (int run = 1; run <= 40; ++run) {
    levels.insert(levels.end(), static_cast<std::size_t>(run), 0);
    levels.push_back(static_cast<std::uint8_t>(run * 6));
  }
  levels.insert(levels.end(), 33, 3);  // ends blank: 3 is grey 0
  return levels;
}

// Counting down puts the visible greys first and ends with levels 8 to 0, a blank run of nine.
std::vector<std::uint8_t> everyLevel() {
  std::vector<std::uint8_t> levels;
  for (int level = 255; level >= 0; --level) levels.push_back(static_cast<std::uint8_t>(level));
  return levels;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PackedGreys,
    ::testing::Values(GreysCase{"runs", runsOfBlank()}, GreysCase{"every", everyLevel()},
                      GreysCase{"one blank", {0}}, GreysCase{"one loud", {255}},
                      GreysCase{"tone", reportPictureOf(tone(700, 3000)).levels},
                      GreysCase{"silence", std::vector<std::uint8_t>(kStretch, 0)}),
    [](const auto& info) {
      // Test names may not contain spaces, so "one blank" becomes "one_blank".
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(PackedGreys, AreRefusedWhenCut) {
  const std::vector<std::uint8_t> packed = packedGreys(everyLevel());
  // 256 is the number of levels everyLevel() returns. With the last byte gone the data cannot fill
  // them, and this has to throw rather than return a short or padded result.
  EXPECT_THROW(unpackedGreys(std::span(packed).first(packed.size() - 1), 256),
               std::invalid_argument);
}

// Blank costs a byte per 16 levels: a silent picture packs into a sixteenth.
TEST(PackedGreys, BlankRunsAreSmall) {
  const std::vector<std::uint8_t> silent(
      static_cast<std::size_t>(ReportPicture::kColumns * ReportPicture::kRows), 0);
  // The extra byte leaves room for a last run shorter than 16.
  EXPECT_LE(packedGreys(silent).size(), silent.size() / 16 + 1);
}

// ADPCM follows a tone, and speech at any level, within a few per cent of
// the full scale; the codes take a quarter of the samples' bytes.
TEST(Adpcm, FollowsTheSound) {
  // The amplitudes span a factor of 100, so the coder's steps have to fit quiet and loud sound
  // alike.
  for (const double amplitude : {300.0, 3000.0, 30000.0}) {
    const std::vector<float> stretch = tone(440, amplitude);
    const std::vector<std::int16_t> samples = reportPictureOf(stretch).sound;
    const std::vector<std::uint8_t> codes = adpcmOf(samples);
    // Two samples share a byte, 4 bits each, so this equality needs an even number of samples.
    EXPECT_EQ(codes.size(), samples.size() / 2);
    const std::vector<std::int16_t> decoded = samplesOfAdpcm(codes, samples.size());
    ASSERT_EQ(decoded.size(), samples.size());
    double error = 0;
    double power = 0;
    // The first 50 samples are skipped because the step size is still adapting there. 20 dB means
    // an error power of a hundredth of the signal's, or an error of about a tenth of its
    // amplitude.
    for (std::size_t n = 50; n < samples.size(); ++n) {
      const double d = static_cast<double>(decoded[n]) - samples[n];
      error += d * d;
      power += static_cast<double>(samples[n]) * samples[n];
    }
    // At least 20 dB of signal to noise once the steps have adapted.
    EXPECT_GT(10 * std::log10(power / error), 20) << amplitude;
  }
}

TEST(Adpcm, ClampsAtFullScale) {
  std::vector<std::int16_t> square;
  // The wave changes sides every 50 samples: high for 0 to 49, low for 50 to 99, high again from
  // 100. These jumps are the largest 16 bits allow, so a decoder that overshoots must clamp, as
  // wrapping would flip the sign.
  for (int n = 0; n < 400; ++n) square.push_back(n / 50 % 2 == 0 ? 32767 : -32768);
  const std::vector<std::int16_t> decoded = samplesOfAdpcm(adpcmOf(square), square.size());
  EXPECT_EQ(*std::max_element(decoded.begin(), decoded.end()), 32767);
  EXPECT_EQ(*std::min_element(decoded.begin(), decoded.end()), -32768);
  // Samples 140 and 190 each lie 40 samples after a jump, at 100 and at 150, which gives the
  // decoder time to catch up.
  EXPECT_NEAR(decoded[140], 32767, 3000);
  EXPECT_NEAR(decoded[190], -32768, 3000);
}

TEST(ReportLevels, Base64RoundTripsEveryByteAndLength) {
  // Five bytes leave two over after a group of three, hence one '='; four bytes leave one over,
  // hence two.
  EXPECT_EQ(base64(std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a'}), "Zm9vYmE=");
  EXPECT_EQ(base64(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  std::vector<std::uint8_t> bytes;
  // The check comes before the push, so the lengths run from 0 to 257 and meet each kind of
  // padding. As 37 is odd, i * 37 & 255 takes every byte value once in the first 256 rounds.
  for (int i = 0; i < 256 + 2; ++i) {
    EXPECT_EQ(fromBase64(base64(bytes)), bytes) << bytes.size();
    bytes.push_back(static_cast<std::uint8_t>((i * 37) & 255));
  }
  const std::vector<std::uint8_t> packed = packedGreys(reportPictureOf(tone(700, 3000)).levels);
  EXPECT_EQ(fromBase64(base64(packed)), packed);
}

// The row the card tests start from and then alter. Its point, 0.29, is the middle of the interval
// from 0.15 to 0.43, and its onset is text, as the table holds it.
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
  // This is the path the samples are read from; the row's own wav is the name the card shows.
  recording.wav = EXAMPLE_WAV;
  recording.rows = {measuredRow()};
  // The first value is the reported start and the second the one found before refinement. They
  // differ here so that data-found cannot pass by repeating the onset.
  const MeasuredStart start{0.156735, 0.16};
  const std::vector<std::optional<MeasuredStart>> starts = {start};
  // Asks for the samples to be kept for pictures, which the card then draws on instead of reading
  // the recording again.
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
  // Compared exactly, so the attribute must carry enough digits to give back the same double. The
  // picture begins 0.15 s before the onset, here at about 0.006735 s.
  EXPECT_EQ(std::stod(attributes.at("data-first")), 0.156735 - 0.15);
  // This picture comes from a separate read of the file, so equal bytes show that the kept samples
  // give the same result.
  const ReportPicture picture = reportPicture(EXAMPLE_WAV, 0.156735 - 0.15);
  EXPECT_EQ(fromBase64(attributes.at("data-spec")), packedGreys(picture.levels));
  EXPECT_EQ(fromBase64(attributes.at("data-audio")), adpcmOf(picture.sound));
  // Ten thousand cards in well under 100 MB.
  EXPECT_LT(html.size(), 8000u);
  // The onset less the start of the interval: 0.156735 - 0.15 = 0.006735 s, shown in milliseconds
  // to one decimal.
  EXPECT_THAT(html, HasSubstr("+6.7 ms"));
  // Where to go in Praat: the onset's and the point's times in the recording.
  EXPECT_THAT(html, HasSubstr("<span class=\"times\">onset 0.156735 s, point 0.29 s</span>"));
  // The vowel is loud there: the picture is not blank.
  EXPECT_GT(*std::max_element(picture.levels.begin(), picture.levels.end()), 250);
}

TEST(ReportCard, AnErrorRowHasItsMessageAndNoPicture) {
  corpus::VowelRow row = measuredRow();
  row.onset.clear();
  row.status = corpus::RowStatus::Error;
  row.message = "point 9 s lies beyond the end of the recording (3.04 s)";
  // An error row has neither a start nor samples, so the card must be built without touching
  // either.
  const std::string html = reportCard(row, std::nullopt, false, nullptr);
  const auto attributes = cardAttributes(html);
  EXPECT_EQ(attributes.at("data-status"), "error");
  EXPECT_EQ(attributes.at("data-onset"), "");
  EXPECT_EQ(attributes.count("data-spec"), 0u);
  EXPECT_THAT(html, HasSubstr("class=\"card error\""));
  EXPECT_THAT(html, HasSubstr("<p class=\"message\">" + row.message + "</p>"));
  EXPECT_THAT(html, Not(HasSubstr("<canvas")));
  // The point is still there to go to, as the table wrote it.
  EXPECT_THAT(html, HasSubstr("<span class=\"times\">point 0.29 s</span>"));
}

TEST(ReportCard, AWholeFileErrorRowHasNoTimes) {
  // The row has no point, interval or onset, as when the failure concerns the recording and not
  // one vowel.
  corpus::VowelRow row;
  row.wav = "a.wav";
  row.tier = "phones";
  row.status = corpus::RowStatus::Error;
  row.message = "no tier named phones";
  const std::string html = reportCard(row, std::nullopt, false, nullptr);
  EXPECT_THAT(html, Not(HasSubstr("class=\"times\"")));
  EXPECT_THAT(html, HasSubstr(row.message));
}

// A point from a CSV is shown as the CSV wrote it, as the table does.
TEST(ReportCard, APointFromACsvIsShownAsWritten) {
  corpus::VowelRow row = measuredRow();
  row.start.reset();
  row.point = 0.29;
  // The trailing zeros tell the two sources apart: printing the number would give 0.29, so 0.2900
  // can only come from the text.
  row.pointText = "0.2900";
  const MeasuredStart start{0.156735, 0.156735};
  const std::string html = reportCard(row, start, false, nullptr);
  EXPECT_THAT(html, HasSubstr("onset 0.156735 s, point 0.2900 s"));
  EXPECT_EQ(cardAttributes(html).at("data-point"), "0.2900");
}

// Each doubt is a rank and a distance in seconds, and a lower rank is kept first. The expected
// result is a list of indexes into doubts.
struct DoubtCase {
  const char* name;
  std::vector<CardDoubt> doubts;
  std::size_t limit;
  std::vector<std::size_t> kept;
};

class MostDoubtful : public ::testing::TestWithParam<DoubtCase> {};

// The choice goes by rank, then by greater distance, but the result is in the cards' own order. In
// farthest_next, with a limit of 3, index 3 is taken for its rank 0, then 2 at 0.05 and 4 at 0.03,
// and the result reads 2, 3, 4.
TEST_P(MostDoubtful, KeepsErrorsThenTheFarthestInTheirOrder) {
  EXPECT_EQ(mostDoubtful(GetParam().doubts, GetParam().limit), GetParam().kept);
}

// In no_interval_last the rank 1 card is taken even at 0.001, and the one place left goes to the
// earlier of the two rank 2 cards.
INSTANTIATE_TEST_SUITE_P(
    Cards, MostDoubtful,
    ::testing::Values(
        DoubtCase{"all_when_fewer", {{1, 0.01}, {0, 0}}, 5, {0, 1}},
        DoubtCase{"errors_first", {{1, 0.09}, {0, 0}, {1, 0.02}, {0, 0}}, 2, {1, 3}},
        DoubtCase{"farthest_next", {{2, 0}, {1, 0.01}, {1, 0.05}, {0, 0}, {1, 0.03}}, 3, {2, 3, 4}},
        DoubtCase{"no_interval_last", {{2, 0}, {1, 0.001}, {2, 0}}, 2, {0, 1}},
        DoubtCase{"ties_keep_the_earlier", {{1, 0.02}, {1, 0.02}, {1, 0.02}}, 2, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardDoubt, RanksARowsCard) {
  corpus::VowelRow row = measuredRow();
  // The distance runs from the start of the row's interval, 0.15, and has no sign: 0.17 and 0.13
  // both give 0.02.
  EXPECT_EQ(cardDoubt(row, MeasuredStart{0.17, 0.17}).rank, 1);
  EXPECT_NEAR(cardDoubt(row, MeasuredStart{0.17, 0.17}).distance, 0.02, 1e-12);
  EXPECT_NEAR(cardDoubt(row, MeasuredStart{0.13, 0.13}).distance, 0.02, 1e-12);
  // A row without a measured start ranks with the errors even while its status is Ok.
  EXPECT_EQ(cardDoubt(row, std::nullopt).rank, 0);
  // Without an interval there is nothing to measure a distance from, so the card goes to the last
  // rank.
  row.start.reset();
  EXPECT_EQ(cardDoubt(row, MeasuredStart{0.17, 0.17}).rank, 2);
  row.status = corpus::RowStatus::Error;
  EXPECT_EQ(cardDoubt(row, std::nullopt).rank, 0);
}

// The cards of a run come apart whole, whatever their labels hold.
TEST(SplitCards, GivesEachCardWhole) {
  corpus::VowelRow odd = measuredRow();
  // The label imitates a card's opening tag and the message holds a line break, so neither may be
  // taken for the edge of a card.
  odd.label = "<div class=\"card\">";
  odd.status = corpus::RowStatus::Error;
  odd.message = "a\nb";
  const std::vector<std::string> cards = {
      reportCard(measuredRow(), MeasuredStart{0.16, 0.16}, false, nullptr),
      reportCard(odd, std::nullopt, false, nullptr),
      reportCard(measuredRow(), std::nullopt, false, nullptr)};
  std::string all;
  for (const std::string& card : cards) all += card;
  // The pieces are views and own no text, so the joined string has to outlive them.
  const std::vector<std::string_view> pieces = splitCards(all);
  ASSERT_EQ(pieces.size(), cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(pieces[i], cards[i]);
  EXPECT_THAT(splitCards(""), ::testing::IsEmpty());
}

// A text as it stands in the row, and the form it must take in the HTML.
struct OddText {
  std::string raw;
  std::string escaped;
};

class OddLabels : public ::testing::TestWithParam<OddText> {};

// Labels and names are text wherever the card puts them, never markup.
TEST_P(OddLabels, AppearAsText) {
  // The same text goes into the label, the path and the message, so it is tried both inside
  // attributes and between tags.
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
  // The quotes around attribute values come in pairs, so a single stray one makes the count odd.
  EXPECT_EQ(std::count(html.begin(), html.end(), '"') % 2, 0);
}

// An ampersand is escaped even where it already looks like an entity: a label that reads &amp; has
// to be shown as those five characters, hence &amp;amp;.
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
  // Head and tail are joined without any cards, so just the page's fixed text is examined.
  const std::string page = reportPageHead() + reportPageTail();
  for (const char* outside : {"http:", "https:", "src=", "href=", "url(", "@import", "//cdn"})
    EXPECT_THAT(page, Not(HasSubstr(outside))) << outside;
  EXPECT_THAT(page, HasSubstr("Content-Security-Policy\" content=\"default-src 'none'"));
  // An HTML parser ends a script or style element at its closing tag whatever the code around it
  // means, even inside a string. Barring every "</" is stricter than needed but simple to check.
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
  // Multiplying before the whole-number division picks the sample below: n = 1 gives 2, n = 2
  // gives 5, n = 3 gives 8. No filtering is needed, as the pictures compared are all made from
  // this same file.
  for (std::size_t n = 0; n * 44100 / 16000 < all.size(); ++n)
    samples.push_back(static_cast<int>(std::lround(all[n * 44100 / 16000])));
  using namespace wav_fixture;
  return riff({{"fmt ", fmtBody(1, 1, 16, 16000)}, data(pcm16(samples))});
}

// The refinement takes effect just when refine is true; otherwise the analysis keeps its default.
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
  // Gives 21 points, from 0.01 s to about 3.01 s, so the first and last stretches reach past the
  // ends of the recording.
  for (double point = 0.01; point < 3.04; point += 0.15) {
    corpus::VowelRow row;
    row.wav = path;
    row.point = point;
    pending.rows.push_back(row);
  }
  SearchParams search;
  search.searchRange1 = setting.searchRange1;
  // Keeps the narrow range from exceeding the wide one, which matters for the settings where the
  // wide range is just 2.
  search.searchRange2 = std::min(search.searchRange2, setting.searchRange1);
  Analysis analysis;
  analysis.search = search;
  if (setting.refine) analysis.refinement = setting.refinement;
  Measurer measurer(analysis, std::nullopt, nullptr);
  // Measuring writes its results into the rows, so each run gets a fresh copy of the pending ones.
  corpus::RecordingRows plain = pending;
  const std::vector<std::optional<MeasuredStart>> plainStarts = measurer.measure(plain);
  corpus::RecordingRows together = pending;
  RecordingSamples samples;
  const std::vector<std::optional<MeasuredStart>> starts = measurer.measure(together, &samples);
  ASSERT_EQ(starts.size(), pending.rows.size());
  // Counts the starts that refinement shifted away from where they were found.
  std::size_t moved = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::string point = "point " + std::to_string(*pending.rows[i].point);
    ASSERT_TRUE(starts[i]) << together.rows[i].message;
    EXPECT_EQ(together.rows[i].onset, plain.rows[i].onset) << point;
    EXPECT_EQ(starts[i]->foundSec, plainStarts[i]->foundSec) << point;
    if (starts[i]->startSec != starts[i]->foundSec) ++moved;
    // The picture is placed by the reported start, after any refinement, and the same first time
    // is used for all three pictures.
    const double firstSec = reportFirstSec(starts[i]->startSec);
    const ReportPicture own = reportPicture(path, firstSec);
    const ReportPicture merged = reportPicture(samples, firstSec);
    EXPECT_EQ(merged.levels, own.levels) << point;
    EXPECT_EQ(merged.sound, own.sound) << point;

    // Measures this one point by itself, so its samples cannot come from a neighbour's stretch.
    corpus::RecordingRows single = pending;
    single.rows = {pending.rows[i]};
    RecordingSamples singleSamples;
    const std::optional<MeasuredStart> start = measurer.measure(single, &singleSamples).at(0);
    ASSERT_TRUE(start) << single.rows[0].message;
    EXPECT_EQ(single.rows[0].onset, plain.rows[i].onset) << point;
    const ReportPicture alone = reportPicture(singleSamples, firstSec);
    EXPECT_EQ(alone.levels, own.levels) << point;
    EXPECT_EQ(alone.sound, own.sound) << point;
  }
  if (setting.refine) {
    // Were no start moved, the refined settings would repeat the unrefined ones and prove nothing
    // more.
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
