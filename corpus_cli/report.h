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

// The page: its head, then the cards in the table's order, then its tail.
std::string reportPageHead();
std::string reportPageTail();

// The cards of one recording's rows: their pictures from its samples read
// while it was measured (Measurer::measure); a refined start's card shows
// where it was found.
std::string reportCards(const corpus::RecordingRows& recording,
                        std::span<const std::optional<MeasuredStart>> starts,
                        const Analysis& analysis, const RecordingSamples& samples);

}  // namespace vowelstart
