# The camera video message readers (VIDEO_FRAME, the view request) and the decoders of codecs 0
# and 1 behind them (FFmpeg's H.263 and MS-MPEG4 v2). No Qt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_FUZZ_VIDEO REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
add_library(QvVideoFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/media/VideoFrame.cpp
  ${QV_ROOT}/client/media/CVideoCodec.cpp
  ${QV_ROOT}/client/media/CVidCodecDll.cpp
  ${QV_ROOT}/client/media/internal/FfmpegVideo.cpp)
target_include_directories(QvVideoFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)
target_link_libraries(QvVideoFuzz PUBLIC PkgConfig::QV_FUZZ_VIDEO Threads::Threads)

qv_add_fuzzer(fuzz_video_frame LIBS QvVideoFuzz)
