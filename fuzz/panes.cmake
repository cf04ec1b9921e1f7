# The readers of the panes' skin sections (keys of the skin description file), with Qt's Core
# for the rectangles.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(QvPanesSkinFuzz STATIC
  ${QV_ROOT}/client/panes/SkinSection.cpp
  ${QV_ROOT}/platform/IniFile.cpp
  ${QV_ROOT}/base/FixedText.cpp)
target_link_libraries(QvPanesSkinFuzz PUBLIC Qt6::Core)

qv_add_fuzzer(fuzz_skin_section LIBS QvPanesSkinFuzz)
