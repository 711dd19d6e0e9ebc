// Moving a vowel start found by the MFCC search to where the vowel begins,
// when the vowel begins abruptly.
//
// The MFCC search places a start to the frame (256 samples, 5.8 ms, by
// default), from frames up to 93 ms long: after silence, aspiration or
// frication it can land inside that stretch or a little after the vowel's
// first periods. There the vowel's start is plain in the signal: the first
// sample where loud, periodic sound begins after an unvoiced stretch.
// Elsewhere (after a nasal, an approximant, a voiced fricative) voicing runs
// on from the consonant into the vowel, the signal shows no such edge, and
// the MFCC start is kept.
//
// refineOnset works in four stages, on a stretch of samples that reaches
// from 150 ms before the MFCC start to 15 ms after the point (refineSpan):
//   1. lowBand: the signal below about 1 kHz (a 32-sample moving average,
//      first null at 1378 Hz), which holds voicing and the first formant but
//      little of the noise of aspiration and frication; the high band is the
//      rest of the signal. The energies over the 20 ms around the point are
//      the vowel's; every level below is relative to them.
//   2. analyseFrames: every 1 ms, the energy of each band and of the whole
//      signal over 20 ms, and the voicing: the largest normalised
//      autocorrelation of the signal (pairs of samples averaged) at a lag of
//      2.5 to 12.5 ms (80 to 400 Hz).
//   3. findVoicedRun: back from the point's frame, the run of frames that
//      belong to the vowel: within vowelDropDb of its energy, or within
//      runDropDb and voiced (voicedCorrelation). Before the run, leaving out
//      the 10 ms of frames whose windows straddle its first, there must be
//      minUnvoicedMs of unvoiced frames: silent (silenceDropDb down), or
//      quieter than unvoicedDropDb and not clearly periodic
//      (consonantCorrelation), or quieter than aperiodicDropDb and plainly
//      aperiodic (aperiodicCorrelation). A nasal or a voiced fricative before the vowel
//      fails this, and the start is kept.
//      The stretch is noise (aspiration, frication) when noiseMs of its
//      frames are within noiseDropDb of the vowel's whole energy with
//      noiseTiltDb more in the high band than in the low; silence and a
//      quiet voiced onset are not. A start in the run moves only if the
//      run's head (the headMs of frames after those that straddle its first)
//      is as bright as the vowel, its high band's share of the energy within
//      headTiltDb of the vowel's: a nasal, an approximant or the voicing of a
//      voiced stop that begins the run, after a pause or after /s/ or /t/, is
//      duller than the vowel, and the start is kept. A start at most nearMs
//      into the run after noise is spared the test (a vowel's first periods
//      after aspiration can be duller than its middle), and one before the
//      run, in the unvoiced stretch itself, is early whatever begins the run.
//      The start then moves when it lies in the unvoiced stretch (or, with
//      fromVowelBefore, anywhere before it) or at most
//      nearMs into the run (startMayMove). After noise (or, with
//      deepAfterSilence, after silence) it moves from up to
//      deepMs into the run too, when every frame from the run's head to the
//      start is as loud as the vowel (the low band within bodyDropDb, the high
//      band within bodyHighDropDb): the search can place the start of a vowel
//      whose quality glides, a diphthong say, where the glide ends, and a
//      voiced consonant between the noise and the vowel, as in /sn/, is
//      quieter than the vowel. Frames still under the noise's tail (brighter
//      than the vowel and not clearly periodic) are passed over: there the
//      vowel's first periods look quieter below 1 kHz than they are.
//   4. firstLoudSample: from onsetSearchMs before the run's first frame, the
//      first sample around which the low band's energy over one period of the
//      vowel (the lag found at the point) reaches onsetDropDb below the
//      vowel's: the start, to the sample.
//
// Example (the unit tests' first case): 0.2 s of silence, then a vowel of
// 150 Hz harmonics; the MFCC start 25 ms before the vowel, the point 150 ms
// into it. The frames from a few ms into the vowel on are loud and voiced
// (the run); before it, beyond the 10 ms of frames that straddle the vowel's
// first samples, the frames are silent, so the start lies in an unvoiced
// stretch and moves. The energy over one period (6.7 ms, 294 samples)
// centred on a sample reaches 12 dB below the vowel's when a sixteenth of
// the window holds vowel: 0.44 periods, 3.0 ms, before the vowel's first
// sample (the low band's 32-sample average spreads its edge by 16 samples).
// On synthetic speech, whose vowels rise over their first periods, the same
// rule lands a median of about a millisecond before the labelled onset
// (docs/accuracy.md).
//
// Everything is computed in double from the float samples, in a fixed order:
// the same samples give the same start on every run.
#pragma once

#include <cstdint>
#include <span>

namespace vowelstart {

// The defaults were chosen on our synthetic corpora (docs/accuracy.md).
struct RefineParameters {
  double sampleRate = 44100.0;         // Hz
  double vowelDropDb = 6.0;            // the run: frames this close to the vowel's energy,
  double runDropDb = 10.0;             //   or this close and voiced at
  double voicedCorrelation = 0.4;      //   this normalised autocorrelation
  double silenceDropDb = 50.0;         // before the run: silent this far below the vowel,
  double unvoicedDropDb = 12.0;        //   unvoiced this far below and not periodic at
  double consonantCorrelation = 0.7;   //   this normalised autocorrelation,
  double aperiodicDropDb = 6.0;        //   or this far below and plainly aperiodic,
  double aperiodicCorrelation = -1.0;  //   under this (-1: never; loud aspiration),
  double minUnvoicedMs = 10.0;         //   for at least this long
  double headMs = 20.0;                // after a quiet stretch, the run's head: this long,
  double headTiltDb = 3.0;             //   its high band's share within this of the vowel's
  double nearMs = 25.0;                // a start this far into the run still moves,
  double deepMs = 80.0;                // and this far after noise:
  double noiseDropDb = 40.0;           //   frames within this of the vowel's whole energy,
  double noiseTiltDb = 3.0;            //   this much more in the high band than the low,
  double noiseMs = 10.0;               //   for at least this long before the run,
  double bodyDropDb = 4.0;             //   and the run up to the start within this (low band)
  double bodyHighDropDb = 20.0;        //   and this (high band) of the vowel
  double onsetSearchMs = 15.0;    // the first loud sample is looked for from this before the run
  double onsetDropDb = 12.0;      // a sample is loud within this of the vowel's energy
  int onsetPeriods = 1;           //   over this many periods from it (2: not a burst)
  bool fromVowelBefore = false;   // a start before the unvoiced stretch moves too
  bool deepAfterSilence = false;  // deepMs holds after silence as after noise
};

// --recommended's refinement, -r's with these changes, each of which brought
// the starts nearer the onsets the signal defines in the languages of
// docs/accuracy.md without moving others away:
//   - The search can place the start of a short vowel in the vowel before
//     it, beyond the consonant between them: the unvoiced stretch shows it
//     cannot be this vowel's, so the start moves to the run after it.
//   - It can place a long vowel's start (a diphthong's, say) where its
//     quality settles: a start up to 200 ms into a run as loud as the vowel
//     moves after a pause as after noise.
//   - Before the run, a frame 20 dB below the vowel is as good as silent (a
//     stop's closure, a synthesiser's join), and one within 6 dB of it that
//     is plainly aperiodic is aspiration or frication, not a voiced sound.
//   - The onset is where the vowel's energy over two periods on comes within
//     9 dB of its middle's, not one period within 12: a stop's burst is
//     loud for less than a period, and the rise of a vowel's first periods
//     puts 9 dB nearer where the energy rises most steeply.
// Reaching further back than refineSpan's 150 ms helped the few vowels of
// 300 ms but moved starts after voiced consonants the wrong way.
RefineParameters recommendedRefinement();

// The samples refineOnset needs: [first, end) in samples of the recording.
// The caller cuts it to the recording; refineOnset copes with a stretch that
// is shorter at either end (it then keeps the start where it cannot tell).
struct SampleSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;
};
SampleSpan refineSpan(double startSec, double pointSec, const RefineParameters& parameters = {});

// The vowel start, in seconds: the MFCC start startSec moved to the vowel's
// first loud sample where it lies in or next to an unvoiced stretch (or, after
// aspiration or frication, in the vowel's loud first part), else startSec
// unchanged. samples[0] is sample firstSampleIndex of the recording
// (on any scale: only ratios of energies count); pointSec is the point
// inside the vowel that the search started from.
double refineOnset(std::span<const float> samples, std::int64_t firstSampleIndex, double startSec,
                   double pointSec, const RefineParameters& parameters = {});

}  // namespace vowelstart
