// Windows: a console program (unlike vowelstart.exe), so that its progress
// line and messages reach the console it is started from. Its arguments come
// in the UTF-8 code page that its manifest sets.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "corpus_cli/corpus_run.h"

int main(int argc, char** argv) {
  // The table's records end in CR LF, as RFC 4180 has them, on every
  // platform: standard output must not add a CR of its own.
  _setmode(_fileno(stdout), _O_BINARY);
  return vowelstart::runVowelStartCorpus(argc, argv);
}
