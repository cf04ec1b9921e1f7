# The language-file reader and the printf format check of the user-interface shell; plain C++.
add_library(QvLangFuzz STATIC
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/shell/LanguageFile.cpp
  ${QV_ROOT}/client/shell/internal/PrintfConversions.cpp
  ${QV_ROOT}/platform/IniFile.cpp)
target_include_directories(QvLangFuzz PUBLIC ${QV_ROOT}/client/shell ${QV_ROOT}/platform)

qv_add_fuzzer(fuzz_language_file LIBS QvLangFuzz)
