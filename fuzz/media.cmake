# The voice packet body and the speech decoders behind it (FFmpeg's G.723.1, spandsp's G.726),
# with the decoder's jitter queue and a playback channel. No Qt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_FUZZ_SPEECH REQUIRED IMPORTED_TARGET libavcodec libavutil spandsp)
add_library(QvVoiceFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/media/VoicePacket.cpp
  ${QV_ROOT}/client/media/SpeechCodec.cpp
  ${QV_ROOT}/client/media/internal/FfmpegG7231.cpp
  ${QV_ROOT}/client/media/internal/SpandspG726.cpp
  ${QV_ROOT}/client/media/CVoiceDecoder.cpp
  ${QV_ROOT}/client/media/CSoundStreamWnd.cpp
  ${QV_ROOT}/client/media/CSoundMixOutput.cpp)
target_include_directories(QvVoiceFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)
target_link_libraries(QvVoiceFuzz PUBLIC PkgConfig::QV_FUZZ_SPEECH Threads::Threads)

qv_add_fuzzer(fuzz_voice_packet LIBS QvVoiceFuzz)

# The event sounds' wave file reader.
add_library(QvWaveFuzz STATIC ${QV_ROOT}/client/media/EventSoundPlayer.cpp)
target_include_directories(QvWaveFuzz PUBLIC ${QV_ROOT}/client)
target_link_libraries(QvWaveFuzz PUBLIC Threads::Threads)
qv_add_fuzzer(fuzz_wave_file LIBS QvWaveFuzz)
