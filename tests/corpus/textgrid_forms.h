// One grid and the many ways Praat writes or reads it, and TextGrids that
// are not to be read: for the reader's tests, and for Praat's own reading of
// the same bytes.
#pragma once

#include <string>
#include <vector>

#include "corpus/text.h"
#include "corpus/textgrid.h"

namespace vowelstart::corpus {

// One grid written in many ways: an interval tier whose labels hold a
// non-ASCII letter (one that ISO Latin-1 also has) and an empty label, and
// a point tier whose mark holds doubled quotes and a line end.
inline const std::string kLongForm = R"(File type = "ooTextFile"
Object class = "TextGrid"

xmin = 0 
xmax = 1.25 
tiers? <exists> 
size = 2 
item []: 
    item [1]:
        class = "IntervalTier" 
        name = "phones" 
        xmin = 0 
        xmax = 1.25 
        intervals: size = 3 
        intervals [1]:
            xmin = 0 
            xmax = 0.41 
            text = "AA1" 
        intervals [2]:
            xmin = 0.41 
            xmax = 0.78 
            text = "é" 
        intervals [3]:
            xmin = 0.78 
            xmax = 1.25 
            text = "" 
    item [2]:
        class = "TextTier" 
        name = "probe" 
        xmin = 0 
        xmax = 1.25 
        points: size = 1 
        points [1]:
            number = 0.6 
            mark = "say ""ah""
then" 
)";

// Builds the grid that the accepted forms are compared with. Each trailing 0 is the source line of
// a tier, interval or point; SameGrid leaves lines out, so one value serves forms laid out over
// different lines. A change here has to be made in kLongForm and kShortForm as well, because the
// writer's test also expects this grid to format to kLongForm.
inline TextGrid expectedGrid() {
  TextGrid grid;
  grid.xmin = 0;
  grid.xmax = 1.25;
  Tier phones{TierKind::Interval, "phones", 0, 1.25, 1, 0, {}, {}};
  // The letter is given as its two UTF-8 bytes, which is what a label must hold after reading,
  // also when the file was UTF-16 or Latin-1. Each interval starts where the one before ends, and
  // the last has an empty label, not a missing one.
  phones.intervals = {
      {0, 0.41, "AA1", 1, 0}, {0.41, 0.78, "\xc3\xa9", 2, 0}, {0.78, 1.25, "", 3, 0}};
  Tier probe{TierKind::Point, "probe", 0, 1.25, 2, 0, {}, {}};
  // Doubled quotes in the file have become single ones, and the line end inside the mark is a
  // plain \n. The forms with \r\n or \r must give this same mark, so line ends are normalised
  // inside texts too.
  probe.points = {{0.6, "say \"ah\"\nthen", 1, 0}};
  grid.tiers = {phones, probe};
  return grid;
}

// Replaces from left to right and returns the changed copy. If from does not occur, the text comes
// back unchanged and without complaint, so a form whose pattern no longer matches kLongForm, say
// after its trailing spaces are stripped, would quietly test the plain long form again. An empty
// from must not be passed: it matches at every position, and with a non-empty to the loop never
// ends.
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again. Turning "\n" into "\r\n" relies on this.
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Encodes UTF-8 text as UTF-16 in the chosen byte order, with the byte order mark first. The input
// must decode as UTF-8, since the result is unwrapped without a check. To make broken UTF-16, a
// case appends raw bytes to the returned string.
inline std::string utf16(const std::string& utf8, bool bigEndian) {
  std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
  const std::u32string codePoints = decodeUtf8(utf8).value();
  for (const char32_t c : codePoints) {
    std::vector<char32_t> units;
    if (c >= 0x10000) {
      // Code points from 0x10000 up take two units: the upper ten bits of the offset go to the
      // high surrogate, the lower ten to the low one. U+1F600 has the offset 0xf600, which gives
      // 0xd83d and 0xde00.
      units = {0xd800 + ((c - 0x10000) >> 10), 0xdc00 + ((c - 0x10000) & 0x3ff)};
    } else {
      units = {c};
    }
    for (const char32_t unit : units) {
      // After the split above, a unit fits in 16 bits, so two bytes hold all of it.
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xff);
      // For the letter U+00E9 this adds 00 E9 in big-endian order and E9 00 in little-endian
      // order. The braces build the string from two characters, so a zero byte is kept and does
      // not end it.
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
  }
  return bytes;
}

// A file's exact bytes under a short name. The name becomes part of a GoogleTest test name and of
// a scratch file's name, so it must be unique in its table and made of letters and digits. The
// bytes are a std::string, not a C string, because some forms hold NUL.
struct FormCase {
  const char* name;
  std::string bytes;
};

inline const std::string kShortForm =
    "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n0\n1.25\n<exists>\n2\n"
    "\"IntervalTier\"\n\"phones\"\n0\n1.25\n3\n0\n0.41\n\"AA1\"\n0.41\n0.78\n\"\xc3\xa9\"\n0.78\n"
    "1.25\n\"\"\n\"TextTier\"\n\"probe\"\n0\n1.25\n1\n0.6\n\"say \"\"ah\"\"\nthen\"\n";

// Each entry must read as expectedGrid() without a warning, and Praat's own reading is held to the
// same grid, so a new entry is tested on both sides. In "Mixed", 5/4 stands for 1.25 and 78% for
// 0.78, and the number in "item [1]" is not a value. "Comments" puts numbers, texts and a lone
// quote after an exclamation mark, where they must not count. "Latin1" has the single byte E9,
// which is not valid UTF-8 before a quote. "NulBytes" passes a length, as the literal would
// otherwise end at its NUL.
inline std::vector<FormCase> acceptedForms() {
  return {

      FormCase{"Long", kLongForm}, FormCase{"Short", kShortForm},
      // Long-form names on some values, bare values elsewhere, several per
      // line, tabs, a no-break space and a fraction, as Praat reads them.
      FormCase{"Mixed",
               "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\nxmin = 0 xmax = 5/4\n"
               "tiers? <exists> size = 2\nitem [1]:\n\"IntervalTier\" \"phones\"\t0\t1.25\t3\n"
               "0 0.41 \"AA1\"\nintervals [2]: xmin = 0.41\xc2\xa0xmax = 78% text = "
               "\"\xc3\xa9\"\n0.78 1.25 \"\"\n\"TextTier\" \"probe\" 0 1.25 1 0.6 "
               "\"say \"\"ah\"\"\nthen\""},
      FormCase{"Crlf", replaceAll(kLongForm, "\n", "\r\n")},
      FormCase{"Cr", replaceAll(kLongForm, "\n", "\r")},
      FormCase{"Utf8ByteOrderMark", "\xef\xbb\xbf" + kLongForm},
      FormCase{"Utf16BigEndian", utf16(kLongForm, true)},
      FormCase{"Utf16LittleEndianCrlf", utf16(replaceAll(kLongForm, "\n", "\r\n"), false)},
      FormCase{"Latin1", replaceAll(kLongForm, "\xc3\xa9", "\xe9")},
      FormCase{"Comments", replaceAll(replaceAll(kLongForm, "size = 2 \n",
                                                 "size = 2 ! 3 \"tiers\" <exists>\n! 7\n"),
                                      "intervals: size = 3 \n", "intervals: size = 3 \n!\"\n")},
      FormCase{"MarkTier", replaceAll(kLongForm, "\"TextTier\"", "\"MarkTier\"")},
      FormCase{"OldShortHeader",
               replaceAll(kShortForm, "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n",
                          "\"ooTextFile short\"\n\"TextGrid\"\n")},
      // Praat ignores what follows the last tier, and drops NUL bytes.
      FormCase{"TrailingText", kLongForm + "0 1 \"more\"\n"},
      FormCase{"NulBytes", replaceAll(kLongForm, "AA1", std::string("A\0A1", 4))}};
}

// Bytes that the reader must refuse, with the whole error text it must give. The message starts
// with "dir/a.TextGrid", the name under which the test parses the bytes, and most cases depend on
// the exact line number after it. A case that leaves out the last field expects Praat to refuse
// the file too.
struct BadCase {
  const char* name;
  std::string bytes;
  std::string message;
  // Where the reader is stricter than Praat: a value that is only partly a
  // number, which Praat reads as its first digits.
  bool praatReads = false;
};

inline const std::string kHeader = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n";
// A grid of one interval tier up to its intervals, which each case writes.
inline const std::string kTierStart = kHeader + "0 1 <exists> 1\n\"IntervalTier\" \"phones\" 0 1\n";

inline std::vector<BadCase> malformedTextGrids() {
  return {

      BadCase{"Empty", "",
              "dir/a.TextGrid:1: expected the header of a Praat text file, File type = "
              "\"ooTextFile\", found \"\""},
      BadCase{"NotPraat", "xmin,xmax,text\n0,1,a\n",
              "dir/a.TextGrid:1: expected the header of a Praat text file, File type = "
              "\"ooTextFile\", found \"xmin,xmax,text\""},
      BadCase{"Binary", std::string("ooBinaryFile\x08TextGrid\0\0", 23),
              "dir/a.TextGrid:1: a binary TextGrid (ooBinaryFile), which is not read here; "
              "open it in Praat and save it as a text file"},
      BadCase{"Chronological", "\"Praat chronological TextGrid text file\"\n0 1   ! Time domain.\n",
              "dir/a.TextGrid:1: a Praat chronological TextGrid text file, which is not read "
              "here; open it in Praat and save it as a text file"},
      BadCase{"OtherClass", "File type = \"ooTextFile\"\nObject class = \"Sound\"\n",
              "dir/a.TextGrid:2: expected the object class \"TextGrid\", found the text "
              "\"Sound\""},
      BadCase{"TextForNumber", kTierStart + "2\n0 0.5 \"a\"\n0.5\n\"b\"",
              "dir/a.TextGrid:8: expected a number (the xmax of interval 2 of tier 1 "
              "\"phones\"), found the text \"b\""},
      BadCase{"PartlyNumber", kTierStart + "1\n0 1,5 \"a\"",
              "dir/a.TextGrid:6: expected a number (the xmax of interval 1 of tier 1 "
              "\"phones\"), found \"1,5\"",
              true},
      BadCase{"DotFirstIsNoNumber", kTierStart + "1\n0 .5 \"a\"",
              "dir/a.TextGrid:6: expected a number (the xmax of interval 1 of tier 1 "
              "\"phones\"), found the text \"a\""},
      BadCase{"FractionalCount", kTierStart + "1.5\n0 1 \"a\"",
              "dir/a.TextGrid:5: expected a count, 0 or more (the number of intervals of "
              "tier 1 \"phones\"), found \"1.5\"",
              true},
      BadCase{"NumberForText", kTierStart + "1\n0 1 5",
              "dir/a.TextGrid:6: expected a text (the text of interval 1 of tier 1 "
              "\"phones\"), found the number \"5\""},
      BadCase{"Absent", kHeader + "0 1 <absent>\n",
              "dir/a.TextGrid:3: expected <exists> (whether the TextGrid has tiers), found "
              "\"<absent>\""},
      BadCase{"UnknownTierClass", kHeader + "0 1 <exists> 1\n\"PointTier\" \"p\" 0 1 0\n",
              "dir/a.TextGrid:4: expected a tier class, \"IntervalTier\" or \"TextTier\" (the "
              "class of tier 1), found the text \"PointTier\""},
      BadCase{"IntervalEndsBeforeStart", kTierStart + "1\n0.6\n0.5 \"a\"",
              "dir/a.TextGrid:7: the xmax of interval 1 of tier 1 \"phones\" (0.5) is less "
              "than its xmin (0.6)"},
      BadCase{"GridEndsBeforeStart", kHeader + "1 0 <exists> 0\n",
              "dir/a.TextGrid:3: the xmax of the TextGrid (0) is less than its xmin (1)"},
      BadCase{"CutShort", kTierStart + "2\n0 0.5 \"a\"\n",
              "dir/a.TextGrid:6: expected a number (the xmin of interval 2 of tier 1 "
              "\"phones\"), found the end of the file"},
      BadCase{"UnclosedQuote", kTierStart + "1\n0 1 \"a\n\nb",
              "dir/a.TextGrid:6: expected a closing quote for the text that starts on this "
              "line, found the end of the file"},
      BadCase{"UndoubledQuote", kTierStart + "1\n0 1 \"say \"ah\"\"\n",
              "dir/a.TextGrid:6: expected a space or a line end after the text \"say \" (a "
              "quote inside a text is written twice), found \"ah\"\"\""},
      BadCase{"Utf16LoneSurrogate", utf16(kTierStart, true) + std::string("\xdc\x00", 2),
              "dir/a.TextGrid:5: broken UTF-16 text (a low surrogate with no high one)"},
      BadCase{"Utf16OddLength", utf16(kHeader, false) + "x",
              "dir/a.TextGrid:3: broken UTF-16 text (an odd number of bytes)"},
      // A control character from the file is escaped: the message stays one line.
      BadCase{"ControlCharacterInFoundText", kTierStart + "1\n0 \"a\rb\"",
              "dir/a.TextGrid:6: expected a number (the xmax of interval 1 of tier 1 "
              "\"phones\"), found the text \"a\\nb\""}};
}

}  // namespace vowelstart::corpus
