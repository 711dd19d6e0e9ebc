// A run of vowelstart-corpus that ends before any work: one line, the status
// given, and the usage text after it when the command line is at fault.
#pragma once

#include <string>

namespace vowelstart {

struct Refused {
  std::string message;
  int status;
  bool showUsage = false;
};

}  // namespace vowelstart
