/*
 * Splits each batch of records between the calling thread and one helper thread, each with its own
 * analyzer. The caller hands over the first half through fields guarded by a mutex, works on the
 * second half, then waits for the helper. Both write to separate parts of the same output, so the
 * records keep their order without any merging.
 */
#include "tools/dsp/mfcc_batch.h"

#include <algorithm>

namespace vowelstart::dsp {
namespace {

constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
// About 6 s of the chain's frames (a period of 256 samples at 44.1 kHz).
constexpr std::size_t kRecordsBeforeSharing = 1024;

}  // namespace

// The second thread: waits for a share of a batch, analyses it, says so.
struct MFCCBatchAnalyzer::Helper {
  Helper(const MFCCBatchAnalyzer& owner, const MFCCParams& params)
      : owner(owner), analyzer(params), thread([this] { run(); }) {}

  ~Helper() {
    {
      // Setting quit under the mutex keeps the helper from missing it between testing its
      // condition and going to sleep. The join must come before the members that the thread uses
      // are destroyed.
      const std::lock_guard lock(mutex);
      quit = true;
    }
    wake.notify_one();
    thread.join();
  }

  void start(const float* shareRecords, std::size_t shareCount, float* shareOut) {
    {
      const std::lock_guard lock(mutex);
      records = shareRecords;
      count = shareCount;
      out = shareOut;
      busy = true;
    }
    wake.notify_one();
  }

  void wait() {
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return !busy; });
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      // Testing the flags makes an early notification harmless: if start() ran before the thread
      // got here, busy is already true and it does not sleep.
      wake.wait(lock, [this] { return quit || busy; });
      if (quit) return;
      // The analysis runs without the lock. The share's fields stay unchanged meanwhile, because
      // the caller calls start() again only after wait() has seen busy cleared.
      lock.unlock();
      owner.analyzeHere(analyzer, records, count, out);
      lock.lock();
      busy = false;
      done.notify_one();
    }
  }

  const MFCCBatchAnalyzer& owner;
  MFCCAnalyzer analyzer;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  const float* records = nullptr;
  std::size_t count = 0;
  float* out = nullptr;
  bool busy = false;
  bool quit = false;
  std::thread thread;  // last: it starts once the members it reads exist
};

// With records of 256 values, 1024 bytes each, a batch holds 1024 records. hardware_concurrency()
// may return 0 when the count is unknown, which means one thread here.
MFCCBatchAnalyzer::MFCCBatchAnalyzer(const MFCCParams& params)
    : params_(params),
      analyzer_(params),
      recordLength_(static_cast<std::size_t>(params.recordLength)),
      recordsPerBatch_(std::max<std::size_t>(1, kBatchBytes / (recordLength_ * sizeof(float)))),
      twoThreads_(std::thread::hardware_concurrency() >= 2) {}

MFCCBatchAnalyzer::~MFCCBatchAnalyzer() = default;

void MFCCBatchAnalyzer::analyzeHere(MFCCAnalyzer& analyzer, const float* records, std::size_t count,
                                    float* out) const {
  const std::size_t outSize = analyzer.outputSize();
  for (std::size_t i = 0; i < count; ++i) {
    analyzer.analyze(std::span(records + i * recordLength_, recordLength_),
                     std::span(out + i * outSize, outSize));
  }
}

std::size_t MFCCBatchAnalyzer::recordsToGiveNext() const {
  return twoThreads_ && analyzed_ >= kRecordsBeforeSharing ? recordsPerBatch_ : 1;
}

void MFCCBatchAnalyzer::analyze(std::span<const float> records, std::span<float> out) {
  const std::size_t count = records.size() / recordLength_;
  analyzed_ += count;
  // Rounds down, so the caller takes the odd record: of 5, the helper gets 2 and the caller 3. A
  // single record is never shared, and no thread is started for it.
  const std::size_t shared = twoThreads_ ? count / 2 : 0;
  if (shared == 0) {
    analyzeHere(analyzer_, records.data(), count, out.data());
    return;
  }
  if (!helper_) helper_ = std::make_unique<Helper>(*this, params_);
  helper_->start(records.data(), shared, out.data());
  analyzeHere(analyzer_, records.data() + shared * recordLength_, count - shared,
              out.data() + shared * outputSize());
  helper_->wait();
}

}  // namespace vowelstart::dsp
