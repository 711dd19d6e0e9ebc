// Costs of the DSP library's steps on the chain's sizes (4096-sample frames,
// 8192-point FFT, 30 channels). The whole-chain comparison with SPTK's tools
// is timed separately, on whole runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tools/dsp/dct.h"
#include "tools/dsp/fft.h"
#include "tools/dsp/framing.h"
#include "tools/dsp/mel_filterbank.h"
#include "tools/dsp/mfcc.h"
#include "tools/dsp/tool_params.h"
#include "tools/dsp/window.h"

#include "recipe_params.h"
#include "sample_source.h"

namespace {

using namespace vowelstart::dsp;

// Builds a repeatable input: a 220 Hz sine of amplitude 8000 at 44100 samples a second, plus a
// ripple of at most 300 whose phase is n * n modulo 9973. Up to n = 99 that phase is simply n * n
// (9801); at n = 100 it wraps to 10000 - 9973 = 27. Nothing random goes in, so repeated runs time
// the same data.
std::vector<float> testSignal(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t n = 0; n < count; ++n)
    samples[n] = static_cast<float>(
        8000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(n) / 44100.0) +
        300.0 * std::sin(static_cast<double>(n * n % 9973)));
  return samples;
}

// The argument is the transform size. The signal and the magnitudes each hold half as many values,
// so 8192 means 4096 samples in and 4096 magnitudes out. The transform object and both buffers are
// made before the loop, which leaves compute() alone to be timed.
void realFftMagnitude(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<float> samples = testSignal(size / 2);
  const std::vector<double> signal(samples.begin(), samples.end());
  RealFftMagnitude fft(size);
  std::vector<double> magnitude(size / 2);
  for (auto _ : state) {
    fft.compute(signal, magnitude);
    // Makes the result count as used, so the compiler cannot drop the work being timed.
    benchmark::DoNotOptimize(magnitude.data());
  }
}
BENCHMARK(realFftMagnitude)->Arg(8192)->Arg(1024);

void dctDirect(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<double> logs(static_cast<std::size_t>(channels));
  // Values stay between 4 and 6 and differ from channel to channel.
  for (std::size_t j = 0; j < logs.size(); ++j) logs[j] = 5.0 + std::sin(static_cast<double>(j));
  SptkDct dct(channels, channels, true);
  std::vector<double> coefficients(logs.size());
  for (auto _ : state) {
    dct.compute(logs, 12345.0, coefficients);
    benchmark::DoNotOptimize(coefficients.data());
  }
}
BENCHMARK(dctDirect)->Arg(30);

// The chain's filterbank (fs 44 kHz, FFT 8192, 30 channels) over a spectrum.
void melFilterbank(benchmark::State& state) {
  const std::vector<float> samples = testSignal(4096);
  std::vector<double> signal(samples.begin(), samples.end());
  RealFftMagnitude fft(8192);
  std::vector<double> magnitude(4096);
  // The spectrum is computed once, ahead of the loop, so its cost stays out of the filterbank's
  // time.
  fft.compute(signal, magnitude);
  const MelFilterbank filterbank(8192, 44000.0, 30);
  std::vector<double> channels(32);
  for (auto _ : state) {
    filterbank.apply(magnitude, channels);
    benchmark::DoNotOptimize(channels.data());
  }
}
BENCHMARK(melFilterbank);

// One record with the chain's settings; argument 1 adds the energy (-E).
void mfccRecord(benchmark::State& state) {
  MFCCParams params = vowelstart::test_support::recipeMFCCParams();
  // Must be set before the analyzer is built from params; the output buffer is then sized by
  // asking the analyzer.
  params.extraCount = static_cast<int>(state.range(0));
  MFCCAnalyzer analyzer(params);
  const std::vector<float> record = testSignal(4096);
  std::vector<float> out(analyzer.outputSize());
  for (auto _ : state) {
    analyzer.analyze(record, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(mfccRecord)->Arg(0)->Arg(1);

void windowRecord(benchmark::State& state) {
  const WindowParams params = vowelstart::test_support::recipeWindowParams();
  const std::vector<double> window = makeWindow(params.type, params.length, params.normalization);
  const std::vector<float> record = testSignal(4096);
  std::vector<float> out(4096);
  for (auto _ : state) {
    // Multiplies in double and narrows afterwards. The index runs over all 4096 outputs, so the
    // recipe's window must have at least that many values.
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<float>(static_cast<double>(record[i]) * window[i]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(windowRecord);

// One second of audio cut into the chain's frames at the program's defaults
// (4096 samples, period 256).
void framingOneSecond(benchmark::State& state) {
  const std::vector<float> samples = testSignal(44100);
  for (auto _ : state) {
    // Source and framer are made anew in each iteration, because the inner loop runs until next()
    // finds no further frame. Their construction is therefore part of the measured time.
    vowelstart::test_support::VectorSource source(samples);
    Framer framer(vowelstart::test_support::recipeFramingParams());
    int frames = 0;
    while (framer.next(source)) ++frames;
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(framingOneSecond);

}  // namespace

// Supplies main(), which runs the benchmarks registered above.
BENCHMARK_MAIN();
