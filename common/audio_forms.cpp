#include "common/audio_forms.h"

#include <algorithm>
#include <iterator>

namespace vowelstart {
namespace {

struct UnreadForm {
  std::string_view extension;  // lower case, with its dot
  std::string_view what;
};

// Forms recordings arrive in that libsndfile does not decode. MP3, Ogg and
// Opus are read; so is everything the corpus search lists as a recording.
constexpr UnreadForm kUnreadForms[] = {
    {".m4a", "an MPEG-4 audio file"},
    {".m4b", "an MPEG-4 audio book"},
    {".mp4", "an MPEG-4 file"},
    {".aac", "an AAC file"},
    {".3gp", "a 3GP file"},
    {".amr", "an AMR file"},
    {".wma", "a Windows Media file"},
    {".webm", "a WebM file"},
    {".mkv", "a Matroska file"},
    {".mka", "a Matroska audio file"},
    {".mov", "a QuickTime file"},
    {".ac3", "an AC-3 file"},
    {".ape", "a Monkey's Audio file"},
    {".wv", "a WavPack file"},
    {".dss", "a DSS dictation file"},
    {".ra", "a RealAudio file"},
};

std::string lowerExtension(std::string_view path) {
  const std::size_t name = path.find_last_of("/\\");
  const std::string_view file = name == std::string_view::npos ? path : path.substr(name + 1);
  const std::size_t dot = file.rfind('.');
  // A name that is all extension (".m4a") is a hidden file's, not a form.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(file.substr(dot));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

}  // namespace

std::optional<std::string> unreadAudioForm(std::string_view path) {
  const std::string extension = lowerExtension(path);
  const auto* form =
      std::find_if(std::begin(kUnreadForms), std::end(kUnreadForms),
                   [&](const UnreadForm& candidate) { return candidate.extension == extension; });
  if (form == std::end(kUnreadForms)) return std::nullopt;
  return std::string(form->what) + " (" + std::string(form->extension) + ")";
}

std::optional<std::string> unreadAudioProblem(std::string_view path) {
  auto form = unreadAudioForm(path);
  if (!form) return std::nullopt;
  return *form + ", a form not read: convert it to WAV or FLAC first, for example with ffmpeg";
}

}  // namespace vowelstart
