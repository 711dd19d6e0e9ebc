// MFCC analysis of consecutive records in batches, on two threads where the
// machine has two processors or more: a second thread with an analyzer of its
// own takes the first half of each batch while the caller's thread does the
// rest. Every record is analysed by the same code with the same tables, so
// the output is the same to the bit as one MFCCAnalyzer's.
//
// In the chain, mfcc is the slowest stage by far; the other stages leave much
// of a second processor idle.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "tools/dsp/mfcc.h"

namespace vowelstart::dsp {

class MFCCBatchAnalyzer {
 public:
  // params must have no problem().
  explicit MFCCBatchAnalyzer(const MFCCParams& params);
  ~MFCCBatchAnalyzer();
  MFCCBatchAnalyzer(const MFCCBatchAnalyzer&) = delete;
  MFCCBatchAnalyzer& operator=(const MFCCBatchAnalyzer&) = delete;

  std::size_t recordLength() const { return recordLength_; }
  std::size_t outputSize() const { return analyzer_.outputSize(); }
  // Records per batch once the threads share them: about 1 MiB of input, at
  // least 1. A handover between the threads costs far less than a batch's
  // analysis.
  std::size_t recordsPerBatch() const { return recordsPerBatch_; }

  // How many records to give the next call of analyze: one at a time for a
  // recording's first records, as the second thread, its analyzer's tables
  // and a larger input buffer cost more than they save on a short recording;
  // recordsPerBatch() from then on, where there are two processors.
  std::size_t recordsToGiveNext() const;

  // records: whole records, one after another; out: outputSize() values for
  // each. Returns when all of them are analysed.
  void analyze(std::span<const float> records, std::span<float> out);

 private:
  struct Helper;

  void analyzeHere(MFCCAnalyzer& analyzer, const float* records, std::size_t count,
                   float* out) const;

  MFCCParams params_;
  MFCCAnalyzer analyzer_;
  std::size_t recordLength_;
  std::size_t recordsPerBatch_;
  bool twoThreads_;
  std::size_t analyzed_ = 0;
  std::unique_ptr<Helper> helper_;  // started with the first batch it can share
};

}  // namespace vowelstart::dsp
