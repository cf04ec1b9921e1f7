# Readers of whiteboard object records and whiteboard files, with the whiteboard's sources and
# the few of the core and platform they use, on Qt's Core, Gui and Widgets (the text box's
# edit is a widget; the readers never create one).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
file(GLOB QV_WHITEBOARD_FUZZ_SOURCES ${QV_ROOT}/client/whiteboard/*.cpp
                                      ${QV_ROOT}/client/whiteboard/internal/*.cpp)
# The window, its tool strip and their pictures are widgets of the program, not readers.
list(FILTER QV_WHITEBOARD_FUZZ_SOURCES EXCLUDE REGEX
     "/(CWhiteBoardWnd|CWhiteBoardToolDlg|WhiteboardCursors|ToolBoxImages|PrintedPages)\\.cpp$")
add_library(QvWhiteboardFuzz STATIC
  ${QV_WHITEBOARD_FUZZ_SOURCES}
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/platform/AppPaths.cpp
  ${QV_ROOT}/platform/CJpeg.cpp
  ${QV_ROOT}/platform/PageFile.cpp)
target_include_directories(QvWhiteboardFuzz PUBLIC ${QV_ROOT}/client/whiteboard
                                                   ${QV_ROOT}/client/core ${QV_ROOT}/client/shell
                                                   ${QV_ROOT}/platform ${QV_ROOT}/transport)
target_link_libraries(QvWhiteboardFuzz PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets
                                              PkgConfig::TURBOJPEG)

qv_add_fuzzer(fuzz_graph_load LIBS QvWhiteboardFuzz)
qv_add_fuzzer(fuzz_whiteboard_file LIBS QvWhiteboardFuzz)
qv_add_fuzzer(fuzz_graph_record LIBS QvWhiteboardFuzz)
# Printed pages of other members: page files and metafile headers.
qv_add_fuzzer(fuzz_page_file LIBS QvWhiteboardFuzz)
qv_add_fuzzer(fuzz_metafile_header LIBS QvWhiteboardFuzz)
