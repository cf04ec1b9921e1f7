# Screen annotation commands: the reader and the engine that draws them onto a small board,
# with the few whiteboard and shell sources the engine's text and arrows use.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
add_library(QvScreenPenFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/shell/DrawingUtilities.cpp
  ${QV_ROOT}/client/whiteboard/LogFont.cpp
  ${QV_ROOT}/client/screen/ScreenPenCommand.cpp
  ${QV_ROOT}/client/screen/CScreenPenEngine.cpp)
target_link_libraries(QvScreenPenFuzz PUBLIC Qt6::Core Qt6::Gui)

qv_add_fuzzer(fuzz_screen_pen LIBS QvScreenPenFuzz)
