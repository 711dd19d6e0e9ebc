# The libraries recordings are read with: libsndfile (FLAC, Ogg Vorbis, Opus
# and MP3 inside it) and libsoxr, as static libraries built from Debian's
# source packages by scripts/build-audio-libs.sh into one folder per system,
# shared by every preset and built once: again only when the script changes,
# whose checksum the folder's .complete holds. On Linux FLAC, Ogg, Vorbis and
# Opus are Debian's own packages, linked by name: statically where the
# programs are, as shared libraries where not; mpg123 and lame are built.
# Defines the target vowelstart_audio_libs.
if(WIN32)
  set(VOWELSTART_AUDIO_TARGET mingw)
else()
  set(VOWELSTART_AUDIO_TARGET linux)
endif()
set(VOWELSTART_AUDIO_LIBS_DIR "${PROJECT_SOURCE_DIR}/build/deps/${VOWELSTART_AUDIO_TARGET}"
    CACHE PATH "Where scripts/build-audio-libs.sh puts the audio libraries")

set(audio_libs_script "${PROJECT_SOURCE_DIR}/scripts/build-audio-libs.sh")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${audio_libs_script}")
file(SHA256 "${audio_libs_script}" audio_libs_stamp)
set(audio_libs_built_by "")
if(EXISTS "${VOWELSTART_AUDIO_LIBS_DIR}/.complete")
  file(STRINGS "${VOWELSTART_AUDIO_LIBS_DIR}/.complete" audio_libs_built_by LIMIT_COUNT 1)
endif()
if(NOT audio_libs_built_by STREQUAL audio_libs_stamp)
  message(STATUS "Building the audio libraries into ${VOWELSTART_AUDIO_LIBS_DIR}")
  execute_process(
    COMMAND bash "${audio_libs_script}" ${VOWELSTART_AUDIO_TARGET}
            "${VOWELSTART_AUDIO_LIBS_DIR}"
    RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "scripts/build-audio-libs.sh failed: see above; "
                        "scripts/install-build-deps.sh installs what it needs")
  endif()
endif()

add_library(vowelstart_audio_libs INTERFACE)
target_include_directories(vowelstart_audio_libs SYSTEM INTERFACE
                           "${VOWELSTART_AUDIO_LIBS_DIR}/include")
set(lib "${VOWELSTART_AUDIO_LIBS_DIR}/lib")
if(WIN32)
  target_link_libraries(vowelstart_audio_libs INTERFACE
    ${lib}/libsndfile.a ${lib}/libFLAC.a ${lib}/libvorbisenc.a ${lib}/libvorbis.a
    ${lib}/libopus.a ${lib}/libogg.a ${lib}/libmp3lame.a ${lib}/libmpg123.a ${lib}/libsoxr.a)
else()
  target_link_libraries(vowelstart_audio_libs INTERFACE
    ${lib}/libsndfile.a FLAC vorbisenc vorbis opus ogg ${lib}/libmp3lame.a ${lib}/libmpg123.a
    ${lib}/libsoxr.a m)
endif()
