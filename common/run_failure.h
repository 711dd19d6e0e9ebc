// A failure that ends the run. It carries the one diagnostic line (without
// its line end, possibly empty); the run's top level writes it to standard
// error and then prints the failure form. Throwing instead of exiting on the
// spot lets the feature file's owner remove it on the way out.
#pragma once

#include <stdexcept>
#include <string>

namespace vowelstart {

class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& diagnostic) : std::runtime_error(diagnostic) {}
};

}  // namespace vowelstart
