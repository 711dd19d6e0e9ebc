/*
 * Builds the HTML report as strings: a head, one card for each row and a tail with the script.
 * reportCards passes each row to reportCard, which puts its fields, picture and sound into data
 * attributes. For a report with a limit, splitCards cuts that text back into cards, cardDoubt
 * grades a row and mostDoubtful picks which cards stay. Text from the rows goes through
 * escapeHtml, and splitCards depends on that to find where a card begins. No function keeps state
 * between calls.
 */
#include "corpus_cli/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "common/run_failure.h"
#include "corpus/number.h"
#include "corpus_cli/report_assets.h"

namespace vowelstart {
namespace {

// Only the value is escaped; the name goes in as it is and must be a plain literal. The leading
// blank lets calls follow one another inside a tag.
void attribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += escapeHtml(value);
  out += '"';
}

// No value gives an empty text, so the attribute is still written, but empty.
std::string number(const std::optional<double>& value) {
  return value ? corpus::formatNumber(*value) : std::string();
}

// The point as the table prints it.
std::string pointOf(const corpus::VowelRow& row) {
  return row.pointText.empty() ? number(row.point) : row.pointText;
}

// The sign is always written, to tell late from early: 0.0123 gives "+12.3 ms".
std::string milliseconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.1f ms", seconds * 1000);
  return text;
}

}  // namespace

// Escapes both kinds of quote, so one function serves attribute values and running text. It goes
// byte by byte, which leaves UTF-8 whole, because the bytes of a longer character are never one of
// these five. Use it once per text: a second pass would escape the ampersands of the first.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned group = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += kDigits[group >> 6 & 63];
    out += kDigits[group & 63];
  }
  // One or two bytes may be left over; the missing ones count as zero bits and are padded with
  // "=". The single byte 255 gives the digits 63 and 48, so "/w==".
  if (i + 1 == bytes.size()) {
    const unsigned group = unsigned{bytes[i]} << 16;
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned group = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8;
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += kDigits[group >> 6 & 63];
    out += '=';
  }
  return out;
}

// Both the data-first attribute and the cut of the picture take their first second from here, so
// the drawing and its time axis cannot drift apart.
double reportFirstSec(double onsetSec) { return pictureFirstSec(onsetSec); }

// A row counts as ok only with status Ok and a start; otherwise the card is an error card without
// picture, distance or found time. A null picture on an ok card leaves out the picture and sound,
// and pictureProblem can say why.
std::string reportCard(const corpus::VowelRow& row, const std::optional<MeasuredStart>& start,
                       bool refined, const ReportPicture* picture,
                       const std::string& pictureProblem) {
  const bool ok = row.status == corpus::RowStatus::Ok && start;
  std::string out = ok ? "<div class=\"card\" tabindex=\"0\" role=\"button\""
                       : "<div class=\"card error\" tabindex=\"0\" role=\"button\"";
  attribute(out, "data-wav", row.wav);
  // An item of zero or less is written as empty.
  attribute(out, "data-item", row.item > 0 ? std::to_string(row.item) : std::string());
  attribute(out, "data-onset", row.onset);
  attribute(out, "data-label", row.label);
  attribute(out, "data-tier", row.tier);
  attribute(out, "data-start", number(row.start));
  const std::string point = pointOf(row);
  attribute(out, "data-point", point);
  attribute(out, "data-status", ok ? "ok" : "error");
  if (ok) {
    // Without refinement the found time equals the onset, so it is left out.
    if (refined) attribute(out, "data-found", corpus::formatNumber(start->foundSec));
    if (picture) {
      attribute(out, "data-first", corpus::formatNumber(reportFirstSec(start->startSec)));
      // Base64 needs no escaping. The compact forms keep a page of ten
      // thousand vowels small enough to open quickly.
      out += " data-spec=\"";
      out += base64(packedGreys(picture->levels));
      out += "\" data-audio=\"";
      out += base64(adpcmOf(picture->sound));
      out += '"';
    }
  }
  out += ">";
  // The script draws into it when the card comes near the screen.
  if (ok && picture) out += "<div class=\"picture\"></div>";
  out += "<p class=\"caption\"><span class=\"wav\">";
  out += escapeHtml(row.wav);
  out += "</span> <span class=\"label\">";
  out += escapeHtml(row.label);
  out += "</span>";
  // The times to go to in Praat, in seconds as the table has them.
  if ((ok && !row.onset.empty()) || !point.empty()) {
    out += " <span class=\"times\">";
    if (ok && !row.onset.empty()) {
      out += "onset " + escapeHtml(row.onset) + " s";
      if (!point.empty()) out += ", ";
    }
    if (!point.empty()) out += "point " + escapeHtml(point) + " s";
    out += "</span>";
  }
  if (ok && row.start) {
    out += " <span class=\"distance\">";
    // Positive when the found onset lies after the interval's start: 1.30 against 1.25 gives
    // "+50.0 ms".
    out += escapeHtml(milliseconds(start->startSec - *row.start));
    out += "</span>";
  }
  out += "</p>";
  // An ok card can only complain about its picture; an error card shows the message of its row.
  const std::string& message = ok ? pictureProblem : row.message;
  if (!message.empty()) {
    out += "<p class=\"message\">";
    out += escapeHtml(message);
    out += "</p>";
  }
  out += "</div>\n";
  return out;
}

std::string reportCards(const corpus::RecordingRows& recording,
                        std::span<const std::optional<MeasuredStart>> starts,
                        const Analysis& analysis, const RecordingSamples& samples) {
  const bool refined = analysis.refinement.has_value();
  std::string out;
  for (std::size_t i = 0; i < recording.rows.size(); ++i) {
    const corpus::VowelRow& row = recording.rows[i];
    // Where starts is shorter than the rows, the row is treated as having none. The conditional
    // yields a temporary, which the reference keeps alive to the end of this pass of the loop.
    const std::optional<MeasuredStart>& start = i < starts.size() ? starts[i] : std::nullopt;
    if (row.status != corpus::RowStatus::Ok || !start) {
      out += reportCard(row, std::nullopt, refined, nullptr);
      continue;
    }
    // Caught row by row: a picture that cannot be made costs that card its picture, while the row
    // stays ok and the other cards are made as usual.
    try {
      const ReportPicture picture = reportPicture(samples, reportFirstSec(start->startSec));
      out += reportCard(row, start, refined, &picture);
    } catch (const RunFailure& failure) {
      out += reportCard(row, start, refined, nullptr, std::string("no picture: ") + failure.what());
    }
  }
  return out;
}

// A lower rank is more doubtful: 0 for a row without a result, 1 for one that can be compared with
// its interval's start, 2 for one with nothing to compare. Within rank 1 the distance decides,
// early or late alike: 1.30 against 1.25 gives rank 1 and 0.05.
CardDoubt cardDoubt(const corpus::VowelRow& row, const std::optional<MeasuredStart>& start) {
  if (row.status != corpus::RowStatus::Ok || !start) return {0, 0};
  if (!row.start) return {2, 0};
  return {1, std::fabs(start->startSec - *row.start)};
}

// Gives the indexes of the cards to keep, in rising order. For the doubts {1, 0.05}, {2, 0}, {0,
// 0}, {1, 0.01} and a limit of 2, the sort gives 2, 0, 3, 1; the first two are kept and returned
// as 0, 2. A limit that covers all the cards returns every index.
std::vector<std::size_t> mostDoubtful(std::span<const CardDoubt> doubts, std::size_t limit) {
  std::vector<std::size_t> order(doubts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (limit >= order.size()) return order;
  // Stable, so that of equally doubtful cards the earlier ones are kept.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (doubts[a].rank != doubts[b].rank) return doubts[a].rank < doubts[b].rank;
    return doubts[a].distance > doubts[b].distance;
  });
  order.resize(limit);
  // Back from order of doubt to order of the run, in which the caller adds the cards.
  std::sort(order.begin(), order.end());
  return order;
}

// The pieces are views into the given text, which must outlive them. The start text has no closing
// quote, so it fits both the plain and the error card; the picture's inner element does not match.
// Another element whose class begins with "card" would split a card in two.
std::vector<std::string_view> splitCards(std::string_view cards) {
  // A card's own text has every '<' escaped: only a card starts with this.
  static constexpr std::string_view kStart = "<div class=\"card";
  std::vector<std::string_view> pieces;
  std::size_t at = cards.find(kStart);
  while (at != std::string_view::npos) {
    const std::size_t next = cards.find(kStart, at + 1);
    // The last piece has no next start and runs to the end of the text.
    pieces.push_back(cards.substr(at, next == std::string_view::npos ? next : next - at));
    at = next;
  }
  return pieces;
}

// Leaves the body and main elements open: the cards must follow, then reportPageTail, which closes
// them. The sizes of the pictures go into attributes of the body, taken from the constants of
// ReportPicture, so that the page states the values its pictures were made with.
std::string reportPageHead() {
  char settings[256];
  std::snprintf(settings, sizeof settings,
                " data-columns=\"%d\" data-rows=\"%d\" data-span=\"%g\" data-rate=\"%d\""
                " data-top-hz=\"%g\"",
                ReportPicture::kColumns, ReportPicture::kRows, ReportPicture::kSpanSec,
                ReportPicture::kAudioRate, reportRowHz(ReportPicture::kRows - 1));
  std::string out;
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing outside the page, ever: a label or a name that slipped
      // through as markup could still fetch nothing.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; media-src data:\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Vowel onsets</title>\n<style>\n";
  out += kReportCss;
  out += "</style>\n</head>\n<body";
  out += settings;
  out +=
      ">\n<header>\n<h1>Vowel onsets</h1>\n<div id=\"summary\"><p id=\"counts\"></p>"
      "<canvas id=\"histogram\" width=\"420\" height=\"90\" "
      "aria-label=\"histogram of the found onset minus the interval's start\"></canvas></div>\n"
      "<div id=\"controls\">\n"
      "<label>Order <select id=\"order\"><option value=\"recording\">by recording</option>"
      "<option value=\"distance\">most doubtful first</option></select></label>\n"
      "<label>Label <select id=\"label\"><option value=\"\">all</option></select></label>\n"
      "<label>Tier <select id=\"tier\"><option value=\"\">all</option></select></label>\n"
      "<label><input type=\"checkbox\" id=\"errors\"> errors only</label>\n"
      "<button type=\"button\" id=\"export\">Export marks (CSV)</button> "
      "<span id=\"marked\"></span>\n"
      "</div>\n"
      "<p id=\"legend\"><span class=\"key start\"></span> the interval's start "
      "<span class=\"key point\"></span> the point "
      "<span class=\"key onset\"></span> the found onset "
      "<span class=\"key found\"></span> found before -r moved it. "
      "Click a card, or press Enter, to hear it and see it large; arrow keys move. "
      "Mark the card: r right, w wrong, u unsure, x no mark (kept in this browser).</p>\n"
      "</header>\n<main id=\"cards\" hidden>\n";
  return out;
}

// The count is written even when it is 0, so the element is there on every page.
std::string reportPageTail(std::size_t leftOut) {
  std::string out = "</main>\n<div id=\"left-out\" data-count=\"" + std::to_string(leftOut) +
                    "\" hidden></div>\n";
  out +=
      "<div id=\"large\" hidden><div class=\"frame\"><canvas width=\"900\" "
      "height=\"450\"></canvas><p class=\"caption\"></p><p class=\"marks\">"
      "<button type=\"button\" data-mark=\"right\">right (r)</button> "
      "<button type=\"button\" data-mark=\"wrong\">wrong (w)</button> "
      "<button type=\"button\" data-mark=\"unsure\">unsure (u)</button> "
      "<button type=\"button\" data-mark=\"\">no mark (x)</button></p></div></div>\n"
      "<script>\n";
  // The script stands after the cards and controls because a script in the page runs as soon as it
  // is read, and elements further down would not exist yet.
  out += kReportJs;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace vowelstart
