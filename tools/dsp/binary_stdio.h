// Standard input and output carry raw binary data (float samples, WAV bytes).
// On Windows the C runtime opens them in text mode, where CR LF becomes LF and
// Ctrl-Z ends the input, so every tool switches them to binary mode first.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vowelstart::dsp {

inline void useBinaryStdio() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace vowelstart::dsp
