# Readers of BMP and GIF files of the user-interface shell, with Qt's Core and Gui only.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
set(QV_SHELL_DIR ${QV_ROOT}/client/shell)
add_library(QvShellPicturesFuzz STATIC
  ${QV_SHELL_DIR}/CDIB.cpp
  ${QV_SHELL_DIR}/CGifPicture.cpp
  ${QV_SHELL_DIR}/CPalette.cpp
  ${QV_SHELL_DIR}/DrawingUtilities.cpp
  ${QV_SHELL_DIR}/internal/TransparentStretchBlt.cpp)
target_include_directories(QvShellPicturesFuzz PUBLIC ${QV_SHELL_DIR} ${QV_ROOT}/platform
                                                      ${QV_ROOT}/transport)
target_link_libraries(QvShellPicturesFuzz PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)

qv_add_fuzzer(fuzz_bmp LIBS QvShellPicturesFuzz)
qv_add_fuzzer(fuzz_gif LIBS QvShellPicturesFuzz)
