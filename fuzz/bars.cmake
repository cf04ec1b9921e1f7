# The window-layout file reader of the bars. Qt-free: the document and the profile file.
add_library(QvBarsFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/platform/IniFile.cpp
  ${QV_ROOT}/client/bars/CWLayoutDoc.cpp)
target_include_directories(QvBarsFuzz PUBLIC ${QV_ROOT}/client ${QV_ROOT}/client/core)

qv_add_fuzzer(fuzz_layout_doc LIBS QvBarsFuzz)
