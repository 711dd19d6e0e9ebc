#include "cli/run.h"

int main(int argc, char** argv) { return vowelstart::runVowelStart(argc, argv); }
