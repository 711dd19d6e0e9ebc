// The page of --report: one self-contained HTML file with a card per row of
// the table (a spectrogram and waveform of about 300 ms around the found
// onset, the interval's start, the point and the onset marked, the sound to
// listen to), sorted and filtered by a short script of our own
// (corpus_cli/report/report.js) that the build embeds with its style.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis.h"
#include "corpus/points.h"
#include "corpus_cli/measure.h"
#include "samples/report_picture.h"

namespace vowelstart {

// Text as HTML shows it, never as markup: in an element or an attribute.
std::string escapeHtml(std::string_view text);

std::string base64(std::span<const std::uint8_t> bytes);

// Where a card's picture starts: 150 ms before the onset.
double reportFirstSec(double onsetSec);

// One row's card. `start` and `picture` for a measured row; `refined` when
// -r was asked for, so that the card shows where the start was found first.
// `pictureProblem`: why a measured row has no picture.
std::string reportCard(const corpus::VowelRow& row, const std::optional<MeasuredStart>& start,
                       bool refined, const ReportPicture* picture,
                       const std::string& pictureProblem = {});

// How doubtful a card is, as the page's "most doubtful first" orders them,
// for --report-limit: error rows first (rank 0), then measured rows by how
// far the onset lies from the interval's start (rank 1), then measured rows
// with no interval (rank 2).
struct CardDoubt {
  int rank = 2;
  double distance = 0;  // seconds, in rank 1
};
CardDoubt cardDoubt(const corpus::VowelRow& row, const std::optional<MeasuredStart>& start);

// The positions of the `limit` most doubtful cards, in their first order;
// ties keep the earlier.
std::vector<std::size_t> mostDoubtful(std::span<const CardDoubt> doubts, std::size_t limit);

// reportCards' text as one piece per card.
std::vector<std::string_view> splitCards(std::string_view cards);

// The page: its head, then the cards in the table's order, then its tail,
// which says how many cards --report-limit left out.
std::string reportPageHead();
std::string reportPageTail(std::size_t leftOut = 0);

// The cards of one recording's rows: their pictures from its samples read
// while it was measured (Measurer::measure); a refined start's card shows
// where it was found.
std::string reportCards(const corpus::RecordingRows& recording,
                        std::span<const std::optional<MeasuredStart>> starts,
                        const Analysis& analysis, const RecordingSamples& samples);

}  // namespace vowelstart
