/*
 * Turns the argument list of a command line into a ParsedCorpusOptions. A loop looks each option
 * up in a table whose entries convert the value and store it, and arguments that are not options
 * collect as paths. Once all are read, the combination is checked and the vowel set is compiled,
 * so options may come in any order. A fault at any of these steps is thrown as a Refusal, which
 * the entry point at the end turns into the problem text of the result.
 */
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
  // Refusal has no std::exception base, so a handler for std::exception would miss it;
  // parseCorpusOptions is what catches it.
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

// Splits at the first slash: "2/5" gives index 2 and count 5, while "3/2" is refused because the
// index exceeds the count.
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
    // Both numbers are known to be at least 1 past this check, so the casts to unsigned below
    // can't wrap a negative value.
    if (index < 1 || count < 1 || index > count) throw refuse();
    shard.index = static_cast<unsigned>(index);
    shard.count = static_cast<unsigned>(count);
  } catch (const Refusal&) {
    // Replaces wholeNumber's message, which would quote only one half, with one that shows the
    // whole K/N text. The refusal thrown inside the try passes through here too and comes out the
    // same.
    throw refuse();
  }
  return shard;
}

float thresholdCoefficient(const std::string& option, const std::string& text) {
  const double coefficient = realNumber(option, text);
  // Checked while still a double, since converting a value beyond float's range is undefined: 1e39
  // fits a double but not a float.
  if (std::fabs(coefficient) > FLT_MAX) throw Refusal{option + " " + text + " is out of range"};
  return static_cast<float>(coefficient);
}

unsigned jobCount(const std::string& option, const std::string& text) {
  const int jobs = wholeNumber(option, text);
  // Must precede the cast, which would turn -1 into a huge unsigned count.
  if (jobs < 1) throw Refusal{option + " needs at least 1, not " + text};
  return static_cast<unsigned>(jobs);
}

std::size_t cardLimit(const std::string& option, const std::string& text) {
  const int limit = wholeNumber(option, text);
  // Refusing 0 lets checkCombination take a limit above 0 as the sign that the option was given.
  if (limit < 1) throw Refusal{option + " needs at least 1, not " + text};
  return static_cast<std::size_t>(limit);
}

std::vector<std::string> marksToDrop(const std::string& option, const std::string& text) {
  std::vector<std::string> marks;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    // For "right,unsure" the first pass takes 5 characters from 0, and the second starts at 6 and
    // runs to the end, as a count of npos means the rest. Empty text or a trailing comma yields an
    // empty mark, which is refused below.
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
  // Both ends are allowed: 0 and 1 are valid fractions.
  if (at < 0 || at > 1) throw Refusal{option + " needs a fraction from 0 to 1, not " + text};
  return at;
}

// One option: its name, whether it takes the next argument as its value,
// and what it does with it (the option's name given for messages).
struct Option {
  std::string_view name;
  bool takesValue;
  // A plain function pointer, so the table's lambdas must capture nothing. An option without a
  // value gets an empty string here. Where entries write the same field, as --tier and
  // --point-tier do, the later one on the command line wins.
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
    // The whole argument must equal the name, so "-j4" and "--tier=x" are not found.
    if (option.name == name) return &option;
  }
  return nullptr;
}

// What the options ask for together, checked once all are read.
void checkCombination(CorpusOptions& options) {
  // Not const, because the last step stores the compiled vowel set in the options.
  if (!options.drop.empty() && !options.marks)
    throw Refusal{"--drop leaves out marked rows: it needs --marks FILE"};
  if (options.marks) {
    if (options.paths.size() != 1 || options.join || options.pointsFile || options.textgrids ||
        options.report)
      throw Refusal{"--marks FILE takes the one table the marks were made on, and nothing else"};
    // Returns before the checks below, so the analysis settings are not checked and choice.vowels
    // is not set from the --vowels text; the --join branch does the same.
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
  // With the check above, this leaves exactly one source of input: a points file or at least one
  // path.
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
    // Rethrown as a Refusal because parseCorpusOptions does not catch CorpusError.
    throw Refusal{std::string("--vowels: ") + error.what()};
  }
}

void parse(const std::vector<std::string>& args, ParsedCorpusOptions& parsed) {
  bool onlyPaths = false;
  // Starts at 1 because args[0] is not read as an option or a path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as paths, as does everything after "--", even if it
    // begins with a dash.
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      parsed.options.paths.push_back(arg);
    } else if (arg == "--") {
      onlyPaths = true;
    } else {
      const Option* option = findOption(arg);
      if (!option) throw Refusal{"unknown option " + arg};
      // Guards the args[++i] below against reading past the end.
      if (option->takesValue && i + 1 >= args.size()) throw Refusal{arg + " needs a value"};
      // The value is taken as it stands, even with a leading dash, so "-t -0.5" works and "-o -r"
      // names the output "-r". The increment keeps the loop from reading the value again as an
      // argument.
      option->apply(parsed, arg, option->takesValue ? args[++i] : std::string());
      // Leaves the remaining arguments unread and skips checkCombination, so --help works without
      // a PATH. A fault before it is still refused.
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
    // Options applied before the fault keep their values in the result, so a caller must look at
    // problem before using them.
    parsed.problem = refusal.message;
  }
  return parsed;
}

}  // namespace vowelstart
