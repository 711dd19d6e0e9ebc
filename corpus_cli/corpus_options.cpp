#include "corpus_cli/corpus_options.h"

#include <cfloat>
#include <cmath>
#include <string_view>

#include "common/option_numbers.h"
#include "corpus/error.h"
#include "corpus/vowels.h"

namespace vowelstart {
namespace {

// A refusal of the command line, with what was wrong.
struct Refusal {
  std::string message;
};

int wholeNumber(const std::string& option, const std::string& text) {
  if (const std::optional<int> value = wholeNumberOf(text)) return *value;
  throw Refusal{option + " needs a whole number, not '" + text + "'"};
}

double realNumber(const std::string& option, const std::string& text) {
  if (const std::optional<double> value = finiteNumberOf(text)) return *value;
  throw Refusal{option + " needs a number, not '" + text + "'"};
}

Shard shardOf(const std::string& text) {
  const std::size_t slash = text.find('/');
  const auto refuse = [&] {
    return Refusal{"--shard needs K/N with 1 <= K <= N, not '" + text + "'"};
  };
  if (slash == std::string::npos) throw refuse();
  Shard shard;
  try {
    const int index = wholeNumber("--shard", text.substr(0, slash));
    const int count = wholeNumber("--shard", text.substr(slash + 1));
    if (index < 1 || count < 1 || index > count) throw refuse();
    shard.index = static_cast<unsigned>(index);
    shard.count = static_cast<unsigned>(count);
  } catch (const Refusal&) {
    throw refuse();
  }
  return shard;
}

float thresholdCoefficient(const std::string& option, const std::string& text) {
  const double coefficient = realNumber(option, text);
  if (std::fabs(coefficient) > FLT_MAX) throw Refusal{option + " " + text + " is out of range"};
  return static_cast<float>(coefficient);
}

unsigned jobCount(const std::string& option, const std::string& text) {
  const int jobs = wholeNumber(option, text);
  if (jobs < 1) throw Refusal{option + " needs at least 1, not " + text};
  return static_cast<unsigned>(jobs);
}

std::size_t cardLimit(const std::string& option, const std::string& text) {
  const int limit = wholeNumber(option, text);
  if (limit < 1) throw Refusal{option + " needs at least 1, not " + text};
  return static_cast<std::size_t>(limit);
}

std::vector<std::string> marksToDrop(const std::string& option, const std::string& text) {
  std::vector<std::string> marks;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    const std::string mark = text.substr(from, comma == std::string::npos ? comma : comma - from);
    if (mark != "right" && mark != "wrong" && mark != "unsure")
      throw Refusal{option + " takes right, wrong or unsure, or several joined by commas, not '" +
                    text + "'"};
    marks.push_back(mark);
    if (comma == std::string::npos) return marks;
    from = comma + 1;
  }
}

double fractionOfInterval(const std::string& option, const std::string& text) {
  const double at = realNumber(option, text);
  if (at < 0 || at > 1) throw Refusal{option + " needs a fraction from 0 to 1, not " + text};
  return at;
}

// One option: its name, whether it takes the next argument as its value,
// and what it does with it (the option's name given for messages).
struct Option {
  std::string_view name;
  bool takesValue;
  void (*apply)(ParsedCorpusOptions&, const std::string& name, const std::string& value);
};

using P = ParsedCorpusOptions;
using S = const std::string&;

// clang-format off
constexpr Option kOptions[] = {
    {"--help",        false, [](P& p, S, S) { p.help = true; }},
    {"-h",            false, [](P& p, S, S) { p.help = true; }},
    {"--version",     false, [](P& p, S, S) { p.version = true; }},
    {"--progress",    false, [](P& p, S, S) { p.options.progress = ProgressMode::on; }},
    {"--no-progress", false, [](P& p, S, S) { p.options.progress = ProgressMode::off; }},
    {"-r",            false, [](P& p, S, S) { p.options.analysis.refineStarts(); }},
    {"--recommended", false, [](P& p, S, S) { p.options.analysis.useRecommended(); }},
    {"--join",        false, [](P& p, S, S) { p.options.join = true; }},
    {"--count",       false, [](P& p, S, S) { p.options.count = true; }},
    {"--resume",      false, [](P& p, S, S) { p.options.resume = true; }},
    {"-l",            true,  [](P& p, S o, S v) { p.options.analysis.features.frameLength = wholeNumber(o, v); }},
    {"-p",            true,  [](P& p, S o, S v) { p.options.analysis.features.framePeriod = wholeNumber(o, v); }},
    {"-m",            true,  [](P& p, S o, S v) { p.options.analysis.features.mfccDim = wholeNumber(o, v); }},
    {"--channel",     true,  [](P& p, S o, S v) { p.options.analysis.features.channel = wholeNumber(o, v); }},
    {"-t",            true,  [](P& p, S o, S v) { p.options.analysis.search.thresholdCoef = thresholdCoefficient(o, v); }},
    {"-s1",           true,  [](P& p, S o, S v) { p.options.analysis.search.searchRange1 = wholeNumber(o, v); }},
    {"-s2",           true,  [](P& p, S o, S v) { p.options.analysis.search.searchRange2 = wholeNumber(o, v); }},
    {"-d",            true,  [](P& p, S, S v) { p.options.toolDir = v; }},
    {"-o",            true,  [](P& p, S, S v) { p.options.output = v; }},
    {"-j",            true,  [](P& p, S o, S v) { p.options.jobs = jobCount(o, v); }},
    {"--points",      true,  [](P& p, S, S v) { p.options.pointsFile = v; }},
    {"--textgrid",    true,  [](P& p, S, S v) { p.options.textgrid = v; }},
    {"--tier",        true,  [](P& p, S, S v) { p.options.choice.tier = v; p.options.choice.pointTier = false; }},
    {"--point-tier",  true,  [](P& p, S, S v) { p.options.choice.tier = v; p.options.choice.pointTier = true; }},
    {"--at",          true,  [](P& p, S o, S v) { p.options.choice.at = fractionOfInterval(o, v); }},
    {"--vowels",      true,  [](P& p, S, S v) { p.options.vowels = v; }},
    {"--textgrids",   true,  [](P& p, S, S v) { p.options.textgrids = v; }},
    {"--report",      true,  [](P& p, S, S v) { p.options.report = v; }},
    {"--report-limit", true, [](P& p, S o, S v) { p.options.reportLimit = cardLimit(o, v); }},
    {"--onset-tier",  true,  [](P& p, S, S v) { p.options.onsetTier = v; }},
    {"--shard",       true,  [](P& p, S, S v) { p.options.shard = shardOf(v); }},
    {"--marks",       true,  [](P& p, S, S v) { p.options.marks = v; }},
    {"--drop",        true,  [](P& p, S o, S v) { p.options.drop = marksToDrop(o, v); }},
};
// clang-format on

const Option* findOption(const std::string& name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// What the options ask for together, checked once all are read.
void checkCombination(CorpusOptions& options) {
  if (!options.drop.empty() && !options.marks)
    throw Refusal{"--drop leaves out marked rows: it needs --marks FILE"};
  if (options.marks) {
    if (options.paths.size() != 1 || options.join || options.pointsFile || options.textgrids ||
        options.report)
      throw Refusal{"--marks FILE takes the one table the marks were made on, and nothing else"};
    return;
  }
  if (options.join) {
    if (options.paths.empty()) throw Refusal{"--join needs the tables to join"};
    if (options.pointsFile || options.textgrids || options.report || options.resume)
      throw Refusal{"--join takes tables, and no --points, --textgrids, --report or --resume"};
    return;
  }
  if (options.resume && !options.output)
    throw Refusal{"--resume goes on with a table in a file: give it with -o FILE"};
  if (options.pointsFile && !options.paths.empty())
    throw Refusal{"give either PATHs or --points FILE, not both"};
  if (!options.pointsFile && options.paths.empty()) throw Refusal{"no PATH given"};
  if (options.reportLimit > 0 && !options.report)
    throw Refusal{"--report-limit limits the page of --report FILE, which is not asked for"};
  if (options.pointsFile && options.textgrids)
    throw Refusal{"--textgrids copies the input TextGrids; --points has none"};
  if (options.textgrid && (options.pointsFile || options.paths.size() != 1))
    throw Refusal{"--textgrid names the TextGrid of one recording: give that one file"};
  if (auto problem = options.analysis.problem()) throw Refusal{*problem};
  try {
    options.choice.vowels = corpus::VowelSet::parse(options.vowels);
  } catch (const corpus::CorpusError& error) {
    throw Refusal{std::string("--vowels: ") + error.what()};
  }
}

void parse(const std::vector<std::string>& args, ParsedCorpusOptions& parsed) {
  bool onlyPaths = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      parsed.options.paths.push_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else {
      const Option* option = findOption(arg);
      if (!option) throw Refusal{"unknown option " + arg};
      if (option->takesValue && i + 1 >= args.size()) throw Refusal{arg + " needs a value"};
      option->apply(parsed, arg, option->takesValue ? args[++i] : std::string());
      if (parsed.help || parsed.version) return;
    }
  }
  checkCombination(parsed.options);
}

}  // namespace

ParsedCorpusOptions parseCorpusOptions(const std::vector<std::string>& args) {
  ParsedCorpusOptions parsed;
  try {
    parse(args, parsed);
  } catch (const Refusal& refusal) {
    parsed.problem = refusal.message;
  }
  return parsed;
}

namespace {

// The usage text: the program's name five times, then the analysis's defaults.
constexpr char kUsage[] =
    "usage: %s [options] PATH...\n"
    "       %s [options] --points FILE\n"
    "       %s [options] --textgrid TEXTGRID RECORDING\n"
    "       %s --join [-o FILE] TABLE...\n"
    "       %s --marks FILE [--drop MARKS] [-o FILE] TABLE\n"
    "\n"
    "Finds where every vowel of a corpus starts. Each PATH is a folder, searched\n"
    "for recordings, or a recording; each pairs with the TextGrid of the same\n"
    "name beside it. Prints a CSV table, one row per vowel.\n"
    "Recordings: .wav (PCM, float, mu-law, A-law, RF64, or NIST SPHERE inside),\n"
    ".flac .sph .wv1 .aif .aiff .aifc .caf .w64 .rf64 .ogg .opus, at any rate\n"
    "from 4 to 768 kHz; other rates than 44.1 kHz are resampled to it.\n"
    "\n"
    "Which points:\n"
    "  --tier NAME        the vowels of interval tier NAME, and of every tier named\n"
    "                     '<speaker> - NAME' (default: phones)\n"
    "  --at F             where in a vowel's interval, 0 (start) to 1 (end)\n"
    "                     (default: 0.5)\n"
    "  --vowels SET       arpabet, ipa, arpabet,ipa (the default), or a regular\n"
    "                     expression that matches a whole label\n"
    "  --point-tier NAME  instead, every point of point tier NAME\n"
    "  --points FILE      instead, the points of a CSV with columns wav and point\n"
    "  --textgrid FILE    the TextGrid of the one recording given, instead of\n"
    "                     the one beside it\n"
    "\n"
    "The search, as vowelstart's:\n"
    "  -l length  frame length in samples (default: %d)\n"
    "  -p period  frame period in samples (default: %d)\n"
    "  -m dim     MFCC dimension (default: %d)\n"
    "  -t coef    threshold coefficient (default: %g)\n"
    "  -s1 range  wide search range in frames (default: %d)\n"
    "  -s2 range  narrow search range in frames (default: %d)\n"
    "  -r         where a start lies in or next to an unvoiced stretch (silence,\n"
    "             aspiration, frication), move it to where voicing and the\n"
    "             vowel's energy begin, to the sample (as vowelstart -r)\n"
    "  --recommended  as vowelstart --recommended: -l 1024 -t 0.6 with -r's\n"
    "             refinement, which also moves starts found in the vowel before\n"
    "             and deep starts after a pause; the setting that held best in\n"
    "             every language measured (later -l and -t still change it)\n"
    "  --channel N  the recordings' channel, from 1 (default: 1)\n"
    "  -d folder  make the features with the tools wavdump, frame, window and\n"
    "             mfcc in folder (default: in this process, with the same bits)\n"
    "\n"
    "Output:\n"
    "  -o FILE            the table (default: standard output)\n"
    "  --textgrids DIR    a copy of each TextGrid in DIR with a point tier of the\n"
    "                     onsets\n"
    "  --onset-tier NAME  that tier's name (default: vowel onset)\n"
    "  --report FILE      an HTML page with every vowel's spectrogram and sound\n"
    "                     around its onset, to check them by eye and ear\n"
    "  --report-limit N   only the N most doubtful cards in the page: error rows\n"
    "                     first, then the onsets farthest from their interval's\n"
    "                     start (the page's 'most doubtful first'), then rows\n"
    "                     with no interval, in the table's order\n"
    "  --progress, --no-progress\n"
    "                     a progress line on standard error (default: when it is\n"
    "                     a terminal)\n"
    "\n"
    "Work:\n"
    "  -j N         N recordings at once (default: one per processor)\n"
    "  --shard K/N  only the recordings at positions K, K+N, K+2N, ... (from 1)\n"
    "               of those found, sorted by path\n"
    "  --join TABLE...\n"
    "               the tables of the N shards, joined into the whole run's table\n"
    "  --count      print how many recordings the run would measure, and stop\n"
    "  --resume     go on with the interrupted run whose table -o FILE holds: the\n"
    "               recordings it holds are skipped, and the table ends as a whole\n"
    "               run's\n"
    "  --marks FILE TABLE\n"
    "               the marks exported from the report page (wav, item, onset,\n"
    "               mark) laid on the table they were made on: the table with\n"
    "               a mark column\n"
    "  --drop MARKS with --marks: the table without the rows marked so (right,\n"
    "               wrong, unsure, or several joined by commas)\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when every vowel was measured, 1 when some were not (each\n"
    "such row says why), 2 for a command line that cannot be used.\n"
    "The manual: man vowelstart-corpus\n";

}  // namespace

void writeCorpusUsage(std::FILE* out, const std::string& programName) {
  const Analysis defaults;
  const char* name = programName.c_str();
  std::fprintf(out, kUsage, name, name, name, name, name, defaults.features.frameLength,
               defaults.features.framePeriod, defaults.features.mfccDim,
               static_cast<double>(defaults.search.thresholdCoef), defaults.search.searchRange1,
               defaults.search.searchRange2);
}

}  // namespace vowelstart
