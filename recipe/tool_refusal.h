// The tools' own code (the WAV reader, the option parsing, the DSP stages)
// refuses with dsp::ToolError; this process fails with RunFailure. The one
// translation between them, the tool's message kept as it is, for every
// caller of the tools' code in process.
#pragma once

#include <utility>

#include "common/run_failure.h"
#include "tools/dsp/tool_cli.h"

namespace vowelstart {

// work(), a tool's refusal thrown as RunFailure.
template <class Work>
decltype(auto) refusalAsFailure(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const dsp::ToolError& refused) {
    throw RunFailure(refused.what());
  }
}

}  // namespace vowelstart
