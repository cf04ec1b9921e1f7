# The classroom tools' reader of the remote command (peer command 25). No Qt.
add_library(QvToolsFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/tools/RemoteCommandMessage.cpp)
target_include_directories(QvToolsFuzz PUBLIC ${QV_ROOT}/client/core)

qv_add_fuzzer(fuzz_remote_command LIBS QvToolsFuzz)
