// Windows: a console program (unlike vowelstart.exe), so that its progress
// line and messages reach the console it is started from. Its arguments come
// in the UTF-8 code page that its manifest sets.
#include "corpus_cli/corpus_run.h"

int main(int argc, char** argv) { return vowelstart::runVowelStartCorpus(argc, argv); }
