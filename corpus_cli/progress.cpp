/*
 * Keeps one status line current by writing over it after a carriage return. update stores the
 * counts and redraws at most every 200 ms, message clears the line, prints its own and draws
 * again, and finish ends the line for good. They share drawnLength_, the number of characters now
 * standing on the line, which tells draw and erase how much to blank.
 */
#include "corpus_cli/progress.h"

namespace vowelstart {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// Rounds to whole seconds before choosing the form, so 3599.6 gives "1:00:00" and not "60:00"; 75
// gives "1:15".
std::string clock(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

// lastDrawn_ is set one interval back so that the first update draws at once. It reads start_,
// which must stay declared before it.
ProgressLine::ProgressLine(std::FILE* out, bool shown, std::size_t recordings)
    : out_(out),
      shown_(shown),
      recordings_(recordings),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_ - kRedrawEvery) {}

void ProgressLine::update(std::size_t recordingsDone, std::size_t vowels, std::size_t failed) {
  done_ = recordingsDone;
  vowels_ = vowels;
  failed_ = failed;
  if (shown_ && std::chrono::steady_clock::now() - lastDrawn_ >= kRedrawEvery) draw();
}

// Prints even when the progress line is not shown; erase then finds nothing to clear.
void ProgressLine::message(const std::string& line) {
  erase();
  std::fprintf(out_, "%s\n", line.c_str());
  if (shown_) draw();
}

// Clearing shown_ makes later updates and a second finish do nothing.
void ProgressLine::finish() {
  if (!shown_) return;
  draw();
  std::fputc('\n', out_);
  std::fflush(out_);
  drawnLength_ = 0;
  shown_ = false;
}

void ProgressLine::draw() {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  lastDrawn_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string left = "--:--";
  // Assumes the rest goes at the average pace so far: 10 of 40 recordings in 60 s leave 60 / 10 *
  // 30 = 180 s, "3:00". The counts are unsigned, so done_ must not exceed recordings_.
  if (done_ > 0)
    left = clock(elapsed / static_cast<double>(done_) * static_cast<double>(recordings_ - done_));
  char text[256];
  const int length = std::snprintf(
      text, sizeof text, "%zu/%zu recordings, %zu vowels, %zu failed, %s elapsed, %s left", done_,
      recordings_, vowels_, failed_, clock(elapsed).c_str(), left.c_str());
  const auto written = static_cast<std::size_t>(length > 0 ? length : 0);
  // Blanks over whatever a longer line left.
  const std::size_t pad = drawnLength_ > written ? drawnLength_ - written : 0;
  std::fprintf(out_, "\r%s%*s", text, static_cast<int>(pad), "");
  std::fflush(out_);
  drawnLength_ = written;
}

void ProgressLine::erase() {
  if (drawnLength_ == 0) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(drawnLength_), "");
  drawnLength_ = 0;
}

}  // namespace vowelstart
