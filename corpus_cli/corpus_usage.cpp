/*
 * Prints the help text of the command line. The text is one printf format string, filled in by a
 * single fprintf call with the program's name and the six analysis defaults, so its placeholders
 * and that call's arguments must change together. A percent sign meant to be printed has to be
 * doubled in the text. Only those six defaults follow the code: the others, such as phones, 0.5,
 * arpabet,ipa and vowel onset, and the values listed under --recommended, are typed into the text
 * and must be edited by hand when they change.
 */
#include <cstdio>
#include <string>

#include "core/analysis.h"
#include "corpus_cli/corpus_options.h"

namespace vowelstart {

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
    ".flac .sph .wv1 .aif .aiff .aifc .caf .w64 .rf64 .ogg .oga .opus .mp3 .au,\n"
    "at any rate from 4 to 768 kHz; other rates than 44.1 kHz are resampled to\n"
    "it.\n"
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

// Writes to the caller's stream without flushing or closing it, and reports no failure itself. For
// --help the caller passes standard output, then flushes it and checks its error state, which is
// how a failed write becomes exit status 1. The name goes in as an argument and not as part of the
// format, so a percent sign in it prints as it stands.
void writeCorpusUsage(std::FILE* out, const std::string& programName) {
  // Default-constructed just as the analysis member of CorpusOptions is, so the numbers shown are
  // those a run starts from before its options are applied, and a default changed in Analysis
  // shows here without an edit.
  const Analysis defaults;
  // Borrowed from programName, which outlives the call below.
  const char* name = programName.c_str();
  // Arguments match placeholders by position alone: five names for the five usage lines, three
  // integers for -l, -p and -m, a double for -t, then two integers for -s1 and -s2. A sixth usage
  // line with its own %s needs a sixth name here; without it, the frame length would be read as a
  // string pointer, which is undefined behaviour. %g prints at most six significant digits without
  // trailing zeros, so a coefficient of 0.6 shows as 0.6 even if it is held as a float.
  std::fprintf(out, kUsage, name, name, name, name, name, defaults.features.frameLength,
               defaults.features.framePeriod, defaults.features.mfccDim,
               static_cast<double>(defaults.search.thresholdCoef), defaults.search.searchRange1,
               defaults.search.searchRange2);
}

}  // namespace vowelstart
