# The client core's readers of network and file input: message headers, member and classroom
# records and lists, fixed text fields, safe file names, and the profile-file parser. They use
# no Qt, so a small static library of just these sources is enough.
set(QV_CORE_FUZZ_SOURCES
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/client/core/protocol/ClassroomRecord.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/core/protocol/SafeFileName.cpp
  ${QV_ROOT}/client/core/protocol/UserRecord.cpp
  ${QV_ROOT}/platform/IniFile.cpp)
add_library(QvCoreFuzz STATIC ${QV_CORE_FUZZ_SOURCES})
target_include_directories(QvCoreFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/platform
                                             ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_headers LIBS QvCoreFuzz)
qv_add_fuzzer(fuzz_records LIBS QvCoreFuzz)
qv_add_fuzzer(fuzz_ini_file LIBS QvCoreFuzz)
