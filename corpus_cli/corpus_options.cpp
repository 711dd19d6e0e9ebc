#include "corpus_cli/corpus_options.h"

#include <cfloat>
#include <cmath>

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

void parse(const std::vector<std::string>& args, ParsedCorpusOptions& parsed) {
  CorpusOptions& options = parsed.options;
  bool onlyPaths = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPaths = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return;
    }
    if (arg == "--version") {
      parsed.version = true;
      return;
    }
    if (arg == "--progress") {
      options.progress = ProgressMode::on;
      continue;
    }
    if (arg == "--no-progress") {
      options.progress = ProgressMode::off;
      continue;
    }
    if (arg == "-r") {
      options.refine = true;
      continue;
    }
    if (arg == "--recommended") {
      options.features.frameLength = kRecommendedFrameLength;
      options.search.thresholdCoef = kRecommendedThresholdCoef;
      options.refine = true;
      options.refinement = Refinement::recommended;
      continue;
    }
    if (arg == "--join") {
      options.join = true;
      continue;
    }
    if (arg == "--count") {
      options.count = true;
      continue;
    }
    // Every other option takes the next argument as its value.
    if (i + 1 >= args.size()) throw Refusal{arg + " needs a value"};
    const std::string& value = args[++i];
    if (arg == "-l") {
      options.features.frameLength = wholeNumber(arg, value);
    } else if (arg == "-p") {
      options.features.framePeriod = wholeNumber(arg, value);
    } else if (arg == "-m") {
      options.features.mfccDim = wholeNumber(arg, value);
    } else if (arg == "-t") {
      const double coefficient = realNumber(arg, value);
      if (std::fabs(coefficient) > FLT_MAX) throw Refusal{"-t " + value + " is out of range"};
      options.search.thresholdCoef = static_cast<float>(coefficient);
    } else if (arg == "-s1") {
      options.search.searchRange1 = wholeNumber(arg, value);
    } else if (arg == "-s2") {
      options.search.searchRange2 = wholeNumber(arg, value);
    } else if (arg == "--channel") {
      options.features.channel = wholeNumber(arg, value);
    } else if (arg == "-d") {
      options.toolDir = value;
    } else if (arg == "-o") {
      options.output = value;
    } else if (arg == "-j") {
      const int jobs = wholeNumber(arg, value);
      if (jobs < 1) throw Refusal{"-j needs at least 1, not " + value};
      options.jobs = static_cast<unsigned>(jobs);
    } else if (arg == "--points") {
      options.pointsFile = value;
    } else if (arg == "--textgrid") {
      options.textgrid = value;
    } else if (arg == "--tier") {
      options.choice.tier = value;
      options.choice.pointTier = false;
    } else if (arg == "--point-tier") {
      options.choice.tier = value;
      options.choice.pointTier = true;
    } else if (arg == "--at") {
      options.choice.at = realNumber(arg, value);
      if (options.choice.at < 0 || options.choice.at > 1)
        throw Refusal{"--at needs a fraction from 0 to 1, not " + value};
    } else if (arg == "--vowels") {
      options.vowels = value;
    } else if (arg == "--textgrids") {
      options.textgrids = value;
    } else if (arg == "--report") {
      options.report = value;
    } else if (arg == "--onset-tier") {
      options.onsetTier = value;
    } else if (arg == "--shard") {
      options.shard = shardOf(value);
    } else {
      throw Refusal{"unknown option " + arg};
    }
  }

  if (options.join) {
    if (options.paths.empty()) throw Refusal{"--join needs the tables to join"};
    if (options.pointsFile || options.textgrids || options.report)
      throw Refusal{"--join takes tables, and no --points, --textgrids or --report"};
    return;
  }
  if (options.pointsFile && !options.paths.empty())
    throw Refusal{"give either PATHs or --points FILE, not both"};
  if (!options.pointsFile && options.paths.empty()) throw Refusal{"no PATH given"};
  if (options.pointsFile && options.textgrids)
    throw Refusal{"--textgrids copies the input TextGrids; --points has none"};
  if (options.textgrid && (options.pointsFile || options.paths.size() != 1))
    throw Refusal{"--textgrid names the TextGrid of one recording: give that one file"};
  if (auto problem = options.features.problem()) throw Refusal{*problem};
  if (auto problem = options.search.problem()) throw Refusal{*problem};
  try {
    options.choice.vowels = corpus::VowelSet::parse(options.vowels);
  } catch (const corpus::CorpusError& error) {
    throw Refusal{std::string("--vowels: ") + error.what()};
  }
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

void writeCorpusUsage(std::FILE* out, const std::string& programName) {
  const FeatureParams features;
  const SearchParams search;
  std::fprintf(out,
               "usage: %s [options] PATH...\n"
               "       %s [options] --points FILE\n"
               "       %s [options] --textgrid TEXTGRID RECORDING\n"
               "       %s --join [-o FILE] TABLE...\n"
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
               "\n"
               "  --help, --version\n"
               "\n"
               "Exit status: 0 when every vowel was measured, 1 when some were not (each\n"
               "such row says why), 2 for a command line that cannot be used.\n"
               "The manual: man vowelstart-corpus\n",
               programName.c_str(), programName.c_str(), programName.c_str(), programName.c_str(),
               features.frameLength, features.framePeriod, features.mfccDim,
               static_cast<double>(search.thresholdCoef), search.searchRange1, search.searchRange2);
}

}  // namespace vowelstart
