#include <gtest/gtest.h>

#include <string>

#include "common/audio_forms.h"

namespace vowelstart {
namespace {

struct FormCase {
  const char* name;
  std::string path;
  std::string form;  // empty: a form that is read, or no form at all
};

class UnreadAudioFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(UnreadAudioFormTest, IsKnownByTheLastExtensionInAnyCase) {
  const auto form = unreadAudioForm(GetParam().path);
  const auto problem = unreadAudioProblem(GetParam().path);
  EXPECT_EQ(form.value_or(""), GetParam().form);
  if (GetParam().form.empty()) {
    EXPECT_FALSE(problem.has_value());
  } else {
    EXPECT_EQ(problem.value_or(""), GetParam().form +
                                        ", a form not read: convert it to WAV or FLAC first, "
                                        "for example with ffmpeg");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnreadAudioFormTest,
    ::testing::Values(FormCase{"M4a", "podcast.m4a", "an MPEG-4 audio file (.m4a)"},
                      FormCase{"UpperCase", "PODCAST.WMA", "a Windows Media file (.wma)"},
                      FormCase{"InAFolder", "rec/2024.06/talk.webm", "a WebM file (.webm)"},
                      FormCase{"WindowsPath", "C:\\rec.wav\\talk.aac", "an AAC file (.aac)"},
                      FormCase{"LastExtensionOnly", "talk.m4a.wav", ""},
                      FormCase{"FolderNamedLikeAForm", "rec.m4a/talk", ""},
                      FormCase{"HiddenFileNamedAsTheExtension", "rec/.m4a", ""},
                      FormCase{"Mp3IsRead", "talk.mp3", ""},
                      FormCase{"OpusIsRead", "talk.opus", ""}, FormCase{"NoExtension", "talk", ""},
                      FormCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vowelstart
