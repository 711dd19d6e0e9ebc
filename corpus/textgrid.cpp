/*
 * Reads Praat's text files into a TextGrid and writes one back as text. Reading goes through
 * stages: decodeText turns the bytes into UTF-8 with LF line ends, Scanner cuts that into tokens,
 * Reader takes the tokens in the fixed order of the format, and tidy sorts and numbers each tier's
 * items. Scanner's position is the state that Reader's methods share, so the order of their calls
 * is the order of the file. A fault in the structure throws CorpusError with file and line, while
 * repairs made by tidy are added to the grid's warnings.
 */
#include "corpus/textgrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/one_line.h"
#include "corpus/error.h"
#include "corpus/file_write.h"
#include "corpus/number.h"
#include "corpus/text.h"

namespace vowelstart::corpus {
namespace {

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
constexpr std::string_view kBinaryStart = "ooBinaryFile";
constexpr std::string_view kChronologicalStart = "Praat chronological TextGrid text file";

std::string location(const std::string& file, std::size_t line) {
  return escapeControlCharacters(file) + ":" + std::to_string(line);
}

// LF for every CRLF and every lone CR, as Praat reads them.
std::string unifyLineEnds(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // Skips the LF of a CRLF pair, so "a\r\nb\rc" becomes three lines, not four.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

std::size_t countLines(std::string_view text) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string fromUtf16(std::string_view bytes, bool bigEndian, const std::string& file) {
  std::string out;
  out.reserve(bytes.size());
  // Needs i + 1 < bytes.size(). The bytes 41 00 are U+0041 in little-endian order.
  auto unitAt = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  // The line comes from the text converted so far; its line ends are unified first, since
  // countLines sees only LF.
  auto broken = [&](const char* what) {
    return CorpusError(location(file, countLines(unifyLineEnds(out))) + ": broken UTF-16 text (" +
                       what + ")");
  };
  // A single byte left at the end is passed over here and reported after the loop, when `out`
  // holds the whole text and the line is that of the end.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unitAt(i);
    if (unit >= 0xdc00 && unit <= 0xdfff) throw broken("a low surrogate with no high one");
    if (unit >= 0xd800 && unit <= 0xdbff) {
      if (i + 3 >= bytes.size()) throw broken("a high surrogate at the end");
      const char32_t low = unitAt(i + 2);
      if (low < 0xdc00 || low > 0xdfff) throw broken("a high surrogate with no low one");
      // The pair d834 dd1e gives 0x10000 + 0xd000 + 0x11e = U+1D11E.
      unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      i += 2;
    }
    if (unit != 0) appendUtf8(out, unit);
  }
  if (bytes.size() % 2 != 0) throw broken("an odd number of bytes");
  return out;
}

// The text of the file as UTF-8 with LF line ends, as Praat decodes it: by
// its byte-order mark, else as UTF-8 if it is that, else as ISO Latin-1;
// NUL characters are dropped.
std::string decodeText(std::string_view bytes, const std::string& file) {
  // Tested before decoding, because the file would otherwise go on to be treated as text and could
  // not get this advice.
  if (bytes.substr(0, kBinaryStart.size()) == kBinaryStart) {
    throw CorpusError(location(file, 1) +
                      ": a binary TextGrid (ooBinaryFile), which is not read here; open it in "
                      "Praat and save it as a text file");
  }
  if (bytes.size() >= 2 && bytes[0] == '\xfe' && bytes[1] == '\xff') {
    return unifyLineEnds(fromUtf16(bytes.substr(2), true, file));
  }
  if (bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe') {
    return unifyLineEnds(fromUtf16(bytes.substr(2), false, file));
  }
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
  std::string text(bytes);
  std::erase(text, '\0');
  // The text is taken one way as a whole: a single malformed byte makes it all Latin-1, and a
  // well-formed c3 a9 elsewhere in it then reads as two characters.
  if (!isUtf8(text)) text = utf8FromLatin1(text);
  return unifyLineEnds(text);
}

enum class TokenKind { Number, String, Enum, End };

// For a String, `text` is the content without the outer quotes and with doubled quotes made
// single; `line` is where the token starts.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::size_t line = 0;
};

std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::Number:
      return "the number " + shortQuote(token.text);
    case TokenKind::String:
      return "the text " + shortQuote(token.text);
    case TokenKind::Enum:
      return shortQuote(token.text);
    case TokenKind::End:
      break;
  }
  return "the end of the file";
}

// Judges by the first character alone; the rest of the word is checked when Reader parses it, so
// "-x" is a Number token that is refused there. ".5" starts no number and is skipped as a comment
// word.
bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

// Splits the text into Praat's data tokens: strings, numbers and
// enumerated values (<exists>), skipping comment words and '!' lines.
class Scanner {
 public:
  // Keeps a view of the text and a reference to the file name, so both must outlive the scanner.
  // `line` must be the line of `pos`, as counting goes on from there.
  Scanner(std::string_view text, std::size_t pos, std::size_t line, const std::string& file)
      : text_(text), pos_(pos), line_(line), file_(file) {}

  // In `intervals [1]: xmin = 0.5` the words "intervals", "[1]:", "xmin" and "=" are skipped and
  // 0.5 is returned; the index does not count as a number because its word starts with '['.
  Token next() {
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size()) return {TokenKind::End, "", lastLine()};
      const char c = text_[pos_];
      // Stops before the line end, which skipSpace then counts. A '!' inside a word does not start
      // a comment.
      if (c == '!') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '"') {
        return readString();
      } else if (c == '<') {
        return {TokenKind::Enum, std::string(word()), line_};
      } else if (startsNumber(c)) {
        return {TokenKind::Number, std::string(word()), line_};
      } else {
        word();
      }
    }
  }

 private:
  // The line of the file's last character: a final line end closes its line.
  std::size_t lastLine() const {
    return !text_.empty() && text_.back() == '\n' && line_ > 1 ? line_ - 1 : line_;
  }

  // spaceLengthAt, with the ASCII bytes that make up nearly every file
  // decided here.
  std::size_t spaceAt(std::size_t pos) const {
    const auto byte = static_cast<unsigned char>(text_[pos]);
    if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
    return spaceLengthAt(text_, pos);
  }

  void skipSpace() {
    while (pos_ < text_.size()) {
      const std::size_t length = spaceAt(pos_);
      if (length == 0) return;
      // Lines are counted here and in readString; word() stops at white space and so cannot pass a
      // line end.
      if (text_[pos_] == '\n') ++line_;
      pos_ += length;
    }
  }

  std::string_view word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && spaceAt(pos_) == 0) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  Token readString() {
    const std::size_t startLine = line_;
    std::string value;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        throw CorpusError(location(file_, startLine) +
                          ": expected a closing quote for the text that starts on this line, "
                          "found the end of the file");
      }
      const char c = text_[pos_];
      if (c == '"') {
        // The source `"say ""hi"""` yields `say "hi"`: the two doubled quotes become one quote
        // each, and the last quote closes the text.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          value += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      if (c == '\n') ++line_;
      value += c;
      ++pos_;
    }
    // Catches a lone quote inside a text: for `"a"b"` the value ends after a, and the message
    // shows `b"` as what was found.
    if (pos_ < text_.size() && spaceAt(pos_) == 0) {
      throw CorpusError(location(file_, line_) +
                        ": expected a space or a line end after the text " + shortQuote(value) +
                        " (a quote inside a text is written twice), found " + shortQuote(word()));
    }
    return {TokenKind::String, std::move(value), startLine};
  }

  std::string_view text_;
  std::size_t pos_;
  std::size_t line_;
  const std::string& file_;
};

// A number as Praat writes it, or as its reader also takes it: a fraction
// "1/2" or a percentage "50%".
std::optional<double> parsePraatNumber(std::string_view text) {
  // Both sides go through parseDecimal, so "1/2/3" fails on its second part "2/3". Division by
  // zero gives an infinity or NaN, which the finite test refuses.
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto numerator = parseDecimal(text.substr(0, slash));
    const auto denominator = parseDecimal(text.substr(slash + 1));
    if (!numerator || !denominator) return std::nullopt;
    const double value = *numerator / *denominator;
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
  }
  if (!text.empty() && text.back() == '%') {
    const auto percent = parseDecimal(text.substr(0, text.size() - 1));
    if (!percent) return std::nullopt;
    return *percent / 100;
  }
  return parseDecimal(text);
}

std::optional<std::uint64_t> parseCount(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  // from_chars takes no minus sign for an unsigned type, and "3.0" stops at the point, so both are
  // refused, as is a count beyond 64 bits.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string tierName(std::size_t number, const std::string& name) {
  return "tier " + std::to_string(number) + " " + shortQuote(name);
}

// What a value is, as the messages name it ("the xmax of interval 3 of tier
// 1 "phones""), put together only when a message needs it.
class What {
 public:
  // Stores pointers and copies nothing, so the strings must live as long as the object; `tierName`
  // points at a string local to Reader's read() or tier().
  What(const char* field, const char* item, std::size_t number, const std::string* tierName)
      : field_(field), item_(item), number_(number), tierName_(tierName) {}

  std::string text() const {
    std::string text = field_;
    if (item_ != nullptr) {
      // A field that something follows ends in a space, as in "the xmax of "; without an item, the
      // tier name follows it directly.
      text += item_;
      text += std::to_string(number_);
    }
    if (tierName_ != nullptr) {
      text += item_ != nullptr ? " of " : "";
      text += *tierName_;
    }
    return text;
  }

 private:
  const char* field_;
  const char* item_;  // "interval ", "point ", "tier ", or none
  std::size_t number_;
  const std::string* tierName_;  // "tier 1 "phones"", or none
};

class Reader {
 public:
  // Starts at the end of the first line, so the quoted "ooTextFile" in the header is not taken for
  // the object class.
  Reader(std::string_view text, std::size_t pos, const std::string& file)
      : scanner_(text, pos, 1, file), file_(file) {}

  TextGrid read() {
    const What objectClass("", nullptr, 0, nullptr);
    const Token classToken =
        expect(TokenKind::String, "the object class \"TextGrid\"", objectClass);
    if (classToken.text != "TextGrid")
      fail(classToken, "the object class \"TextGrid\"", objectClass);
    TextGrid grid;
    const std::string gridName = "the TextGrid";
    const Domain gridDomain = domain(nullptr, 0, &gridName);
    grid.xmin = gridDomain.xmin;
    grid.xmax = gridDomain.xmax;
    const What tiers("whether the TextGrid has tiers", nullptr, 0, nullptr);
    const Token exists = expect(TokenKind::Enum, "<exists>", tiers);
    if (exists.text != "<exists>") fail(exists, "<exists>", tiers);
    const std::uint64_t tierCount = count(What("the number of tiers", nullptr, 0, nullptr));
    // The count only drives the loop and reserves nothing, so one larger than the file holds ends
    // in an error at the first tier that is not there.
    for (std::uint64_t i = 0; i < tierCount; ++i) grid.tiers.push_back(tier(grid.tiers.size() + 1));
    // Anything after the last tier is ignored, as Praat ignores it.
    return grid;
  }

 private:
  [[noreturn]] void fail(const Token& found, const std::string& expected, const What& what) {
    std::string message = location(file_, found.line) + ": expected " + expected;
    if (const std::string text = what.text(); !text.empty()) message += " (" + text + ")";
    throw CorpusError(message + ", found " + describe(found));
  }

  Token expect(TokenKind kind, const std::string& expected, const What& what) {
    Token token = scanner_.next();
    if (token.kind != kind) fail(token, expected, what);
    return token;
  }

  std::pair<double, std::size_t> number(const What& what) {
    const Token token = expect(TokenKind::Number, "a number", what);
    const auto value = parsePraatNumber(token.text);
    if (!value) {
      throw CorpusError(location(file_, token.line) + ": expected a number (" + what.text() +
                        "), found " + shortQuote(token.text));
    }
    return {*value, token.line};
  }

  std::uint64_t count(const What& what) {
    const Token token = expect(TokenKind::Number, "a count", what);
    const auto value = parseCount(token.text);
    if (!value) {
      throw CorpusError(location(file_, token.line) + ": expected a count, 0 or more (" +
                        what.text() + "), found " + shortQuote(token.text));
    }
    return *value;
  }

  std::string text(const What& what) { return expect(TokenKind::String, "a text", what).text; }

  struct Domain {
    double xmin = 0;
    double xmax = 0;
    std::size_t line = 0;  // of xmin
  };

  // xmin and xmax of the grid, a tier (item none) or an item of the tier
  // `tierName`, refused as Praat refuses them when xmax is the smaller.
  Domain domain(const char* item, std::size_t number, const std::string* tierName) {
    // this-> is needed because the parameter `number` hides the method. xmin and xmax are read in
    // separate statements so that the tokens are taken in file order.
    const auto [xmin, xminLine] = this->number(What("the xmin of ", item, number, tierName));
    const What xmaxWhat("the xmax of ", item, number, tierName);
    const auto [xmax, xmaxLine] = this->number(xmaxWhat);
    // Equal bounds pass, so an interval or a whole grid may have length zero.
    if (xmax < xmin) {
      throw CorpusError(location(file_, xmaxLine) + ": " + xmaxWhat.text() + " (" +
                        formatNumber(xmax) + ") is less than its xmin (" + formatNumber(xmin) +
                        ")");
    }
    return {xmin, xmax, xminLine};
  }

  Tier tier(std::size_t tierNumber) {
    Tier tier;
    tier.number = tierNumber;
    const std::string expectedClass = "a tier class, \"IntervalTier\" or \"TextTier\"";
    const What classWhat("the class of ", "tier ", tierNumber, nullptr);
    const Token tierClass = expect(TokenKind::String, expectedClass, classWhat);
    tier.line = tierClass.line;
    if (tierClass.text == "IntervalTier") {
      tier.kind = TierKind::Interval;
    } else if (tierClass.text == "TextTier" || tierClass.text == "MarkTier") {
      tier.kind = TierKind::Point;
    } else {
      fail(tierClass, expectedClass, classWhat);
    }
    tier.name = text(What("the name of ", "tier ", tierNumber, nullptr));
    const std::string named = tierName(tierNumber, tier.name);
    const Domain tierDomain = domain(nullptr, 0, &named);
    tier.xmin = tierDomain.xmin;
    tier.xmax = tierDomain.xmax;
    if (tier.kind == TierKind::Interval) {
      const std::uint64_t size = count(What("the number of intervals of ", nullptr, 0, &named));
      for (std::size_t i = 1; i <= size; ++i) {
        // The bounds are read before the text because both come from the one scanner. The item's
        // number stays 0 until sortAndNumber sets it.
        const Domain bounds = domain("interval ", i, &named);
        tier.intervals.push_back(Interval{bounds.xmin, bounds.xmax,
                                          text(What("the text of ", "interval ", i, &named)), 0,
                                          bounds.line});
      }
    } else {
      const std::uint64_t size = count(What("the number of points of ", nullptr, 0, &named));
      for (std::size_t i = 1; i <= size; ++i) {
        Point point;
        std::tie(point.time, point.line) = number(What("the time of ", "point ", i, &named));
        point.mark = text(What("the mark of ", "point ", i, &named));
        tier.points.push_back(std::move(point));
      }
    }
    return tier;
  }

  Scanner scanner_;
  const std::string& file_;
};

// Sorts the items by time and drops those whose time equals an earlier
// one's, as Praat's sorted collection does on reading (the first in the file
// stays), then numbers them; an interval tier with no intervals gets one
// empty interval spanning it, as Praat repairs it.
// `what` names the items ("intervals of tier 1 "phones""), `atSameTime` one
// dropped ("an interval starting at 0.5").
template <typename Item, typename Time, typename Describe>
void sortAndNumber(std::vector<Item>& items, Time time, const std::string& file,
                   const std::string& what, Describe atSameTime,
                   std::vector<std::string>& warnings) {
  const auto earlier = [&](const Item& a, const Item& b) { return time(a) < time(b); };
  // Finds the first item earlier than the one before it, whose line the warning names; equal times
  // do not count as out of order.
  if (const auto unsorted = std::is_sorted_until(items.begin(), items.end(), earlier);
      unsorted != items.end()) {
    warnings.push_back(location(file, unsorted->line) + ": the " + what +
                       " are not in time order; they are sorted and numbered as Praat does");
    // Stable, so that of items with equal times the first in the file stays in front and is the
    // one kept below. Points at 0.5, 0.2 and 0.5 become 0.2 and 0.5, numbered 1 and 2, and the
    // third is dropped.
    std::stable_sort(items.begin(), items.end(), earlier);
  }
  std::vector<Item> kept;
  kept.reserve(items.size());
  for (Item& item : items) {
    // After sorting, equal times are neighbours, so comparing with the last item kept is enough.
    // That item is read from `kept`, as the one in `items` has been moved from.
    if (!kept.empty() && time(kept.back()) == time(item)) {
      warnings.push_back(location(file, item.line) + ": of the " + what + ", " +
                         atSameTime(formatNumber(time(item))) +
                         " is dropped, as Praat drops it: an earlier one has that time");
      continue;
    }
    kept.push_back(std::move(item));
    kept.back().number = kept.size();
  }
  items = std::move(kept);
}

void tidy(Tier& tier, const std::string& file, std::vector<std::string>& warnings) {
  const std::string named = tierName(tier.number, tier.name);
  if (tier.kind == TierKind::Interval) {
    if (tier.intervals.empty()) {
      warnings.push_back(location(file, tier.line) + ": " + named +
                         " has no intervals; it is read as one empty interval, as Praat reads it");
      // Added before sortAndNumber, which then keeps and numbers it like one that was read. Its
      // line is 0, as no line of the file holds it.
      tier.intervals.push_back(Interval{tier.xmin, tier.xmax, "", 1, 0});
    }
    sortAndNumber(
        tier.intervals, [](const Interval& interval) { return interval.xmin; }, file,
        "intervals of " + named,
        [](const std::string& time) { return "the one that starts at " + time; }, warnings);
  } else {
    sortAndNumber(
        tier.points, [](const Point& point) { return point.time; }, file, "points of " + named,
        [](const std::string& time) { return "the one at " + time; }, warnings);
  }
}

}  // namespace

TextGrid parseTextGrid(std::string_view bytes, const std::string& fileName) {
  const std::string text = decodeText(bytes, fileName);
  // find returns npos when there is no line end, and min then makes the whole text the first line.
  const std::size_t firstLineEnd = std::min(text.find('\n'), text.size());
  const std::string_view firstLine = std::string_view(text).substr(0, firstLineEnd);
  // Searched for anywhere in the first line, so quotes around it do not matter. It comes before
  // the next test so that such a file gets the advice on converting it rather than a complaint
  // about its header.
  if (firstLine.find(kChronologicalStart) != std::string_view::npos) {
    throw CorpusError(location(fileName, 1) +
                      ": a Praat chronological TextGrid text file, which is not read here; open "
                      "it in Praat and save it as a text file");
  }
  if (firstLine.find("ooTextFile") == std::string_view::npos) {
    throw CorpusError(location(fileName, 1) +
                      ": expected the header of a Praat text file, File type = \"ooTextFile\", "
                      "found " +
                      shortQuote(firstLine));
  }
  // Reader looks into `text`, which therefore has to live until read() returns.
  Reader reader(text, firstLineEnd, fileName);
  TextGrid grid = reader.read();
  // Runs once the tiers are read in full, so a structural fault throws before any repair is noted.
  for (Tier& tier : grid.tiers) tidy(tier, fileName, grid.warnings);
  return grid;
}

TextGrid readTextGrid(const std::string& path) { return parseTextGrid(readWholeFile(path), path); }

// The values come in the order Reader expects, and the words around them are ones Scanner skips.
// Times go through formatNumber, so they read back exactly; items are numbered by position, not by
// their stored number, and the warnings are not written.
std::string formatTextGrid(const TextGrid& grid) {
  std::string out = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = " +
                    formatNumber(grid.xmin) + " \nxmax = " + formatNumber(grid.xmax) +
                    " \ntiers? <exists> \nsize = " + std::to_string(grid.tiers.size()) +
                    " \nitem []: \n";
  // The reverse of readString: `a"b` is written as `"a""b"`.
  auto quoted = [](const std::string& text) {
    std::string doubled = "\"";
    for (const char c : text) {
      doubled += c;
      if (c == '"') doubled += '"';
    }
    return doubled + "\"";
  };
  for (std::size_t i = 0; i < grid.tiers.size(); ++i) {
    const Tier& tier = grid.tiers[i];
    const bool intervals = tier.kind == TierKind::Interval;
    out += "    item [" + std::to_string(i + 1) + "]:\n";
    out += std::string("        class = \"") + (intervals ? "IntervalTier" : "TextTier") + "\" \n";
    out += "        name = " + quoted(tier.name) + " \n";
    out += "        xmin = " + formatNumber(tier.xmin) + " \n";
    out += "        xmax = " + formatNumber(tier.xmax) + " \n";
    if (intervals) {
      out += "        intervals: size = " + std::to_string(tier.intervals.size()) + " \n";
      for (std::size_t j = 0; j < tier.intervals.size(); ++j) {
        const Interval& interval = tier.intervals[j];
        out += "        intervals [" + std::to_string(j + 1) + "]:\n";
        out += "            xmin = " + formatNumber(interval.xmin) + " \n";
        out += "            xmax = " + formatNumber(interval.xmax) + " \n";
        out += "            text = " + quoted(interval.text) + " \n";
      }
    } else {
      out += "        points: size = " + std::to_string(tier.points.size()) + " \n";
      for (std::size_t j = 0; j < tier.points.size(); ++j) {
        const Point& point = tier.points[j];
        out += "        points [" + std::to_string(j + 1) + "]:\n";
        out += "            number = " + formatNumber(point.time) + " \n";
        out += "            mark = " + quoted(point.mark) + " \n";
      }
    }
  }
  return out;
}

std::size_t addPointTier(TextGrid& grid, std::vector<LabelledPoint> points,
                         const std::string& name) {
  for (const LabelledPoint& point : points) {
    // Tested before anything changes, so a throw leaves the grid as it was; a NaN would also break
    // the ordering that stable_sort relies on.
    if (!std::isfinite(point.time)) {
      throw CorpusError("addPointTier(): the time of the point " + shortQuote(point.label) +
                        " is not a finite number");
    }
  }
  // Stable, so labels at the same time are joined in the order given.
  std::stable_sort(points.begin(), points.end(),
                   [](const LabelledPoint& a, const LabelledPoint& b) { return a.time < b.time; });
  Tier tier;
  tier.kind = TierKind::Point;
  tier.name = name;
  tier.xmin = grid.xmin;
  tier.xmax = grid.xmax;
  tier.number = grid.tiers.size() + 1;
  for (LabelledPoint& point : points) {
    // Labels at one time share one point, since sortAndNumber would drop the second when the file
    // is read again: a and b, both at 0.5, become "a + b".
    if (!tier.points.empty() && tier.points.back().time == point.time) {
      tier.points.back().mark += " + " + point.label;
      continue;
    }
    tier.points.push_back(Point{point.time, std::move(point.label), tier.points.size() + 1, 0});
  }
  // Taken before the tier is moved into the grid. Moving the labels out left points.size()
  // unchanged: three points, two of them at one time, give 3 - 2 = 1.
  const std::size_t merged = points.size() - tier.points.size();
  grid.tiers.push_back(std::move(tier));
  return merged;
}

void writeTextGrid(const std::string& path, const TextGrid& grid) {
  writeFileAtomically(path, formatTextGrid(grid));
}

}  // namespace vowelstart::corpus
