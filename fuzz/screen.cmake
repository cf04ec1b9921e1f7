# The screen broadcast's received messages: frames (checks, zstd and JPEG blocks, drawing into
# a picture) and cursor and input bodies. Qt's Core and Gui for the picture.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_FUZZ_SCREEN REQUIRED IMPORTED_TARGET libzstd libturbojpeg)
add_library(QvScreenFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/shell/CPalette.cpp
  ${QV_ROOT}/platform/CJpeg.cpp
  ${QV_ROOT}/client/media/CGetMotionScreen.cpp
  ${QV_ROOT}/client/screen/ScreenMessages.cpp
  ${QV_ROOT}/client/screen/ScreenBlockCodec.cpp
  ${QV_ROOT}/client/screen/ScreenFrameDecoder.cpp)
target_include_directories(QvScreenFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)
target_link_libraries(QvScreenFuzz PUBLIC Qt6::Core Qt6::Gui PkgConfig::QV_FUZZ_SCREEN)

qv_add_fuzzer(fuzz_screen_messages LIBS QvScreenFuzz)
