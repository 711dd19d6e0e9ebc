// Recordings in forms no reader here takes (AAC, Windows Media, WebM, ...),
// known by their extension: said plainly, with what to convert them with,
// instead of as a decoder's refusal or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vowelstart {

// For a path (UTF-8, either slash) whose extension, in any case, is one of
// those forms: what it is, e.g. "an MPEG-4 audio file (.m4a)"; nothing
// otherwise.
std::optional<std::string> unreadAudioForm(std::string_view path);

// The same, as the one-line refusal without the path: what it is, that it
// is not read, and what to convert it with.
std::optional<std::string> unreadAudioProblem(std::string_view path);

}  // namespace vowelstart
