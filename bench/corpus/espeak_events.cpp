// Synthesises one text with libespeak-ng and writes its audio and phoneme events.
//
// Usage: espeak_events VOICE RATE TEXT RAWFILE [ipa]
//
// The audio goes to RAWFILE as raw signed 16-bit mono samples at the
// synthesiser's own rate. Standard output gets one line with that rate
// ("rate 22050"), one line per phoneme event ("SAMPLE NAME": the sample of
// RAWFILE where the phoneme starts, as the synthesis callback reports it, and
// its espeak-ng mnemonic, or with `ipa` its IPA name, which every language
// shares) and one line with the number of samples written
// ("samples N"). Exit status 0, or 1 with a message on standard error.
#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* raw_file = nullptr;
long samples_written = 0;
bool write_failed = false;

int on_synth(short* wav, int count, espeak_EVENT* events) {
  if (wav != nullptr && count > 0) {
    const size_t wanted = static_cast<size_t>(count);
    if (std::fwrite(wav, sizeof(short), wanted, raw_file) != wanted) write_failed = true;
    samples_written += count;
  }
  for (espeak_EVENT* event = events; event != nullptr && event->type != espeakEVENT_LIST_TERMINATED;
       ++event) {
    if (event->type != espeakEVENT_PHONEME) continue;
    char name[sizeof event->id.string + 1] = {};
    std::memcpy(name, event->id.string, sizeof event->id.string);
    std::printf("%d %s\n", event->sample, name);
  }
  return write_failed ? 1 : 0;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "espeak_events: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ipa = argc == 6 && std::strcmp(argv[5], "ipa") == 0;
  if (argc != 5 && !ipa) return fail("usage: espeak_events VOICE RATE TEXT RAWFILE [ipa]");
  const char* voice = argv[1];
  const int rate = std::atoi(argv[2]);
  const std::string text = argv[3];
  raw_file = std::fopen(argv[4], "wb");
  if (raw_file == nullptr) return fail(std::string("cannot write ") + argv[4]);

  const int sample_rate =
      espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                        espeakINITIALIZE_PHONEME_EVENTS | (ipa ? espeakINITIALIZE_PHONEME_IPA : 0));
  if (sample_rate <= 0) return fail("libespeak-ng did not start");
  std::printf("rate %d\n", sample_rate);
  espeak_SetSynthCallback(on_synth);
  if (espeak_SetVoiceByName(voice) != EE_OK) return fail(std::string("no voice ") + voice);
  if (espeak_SetParameter(espeakRATE, rate, 0) != EE_OK) return fail("rate refused");
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                   nullptr) != EE_OK ||
      espeak_Synchronize() != EE_OK)
    return fail("synthesis failed");
  espeak_Terminate();
  if (std::fclose(raw_file) != 0 || write_failed)
    return fail(std::string("cannot write ") + argv[4]);
  std::printf("samples %ld\n", samples_written);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
