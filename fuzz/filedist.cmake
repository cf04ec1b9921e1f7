# File distribution's readers of server command 22 and the path a sent name becomes. No Qt:
# a small static library of just the message code and what it uses.
add_library(QvFiledistFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/core/protocol/SafeFileName.cpp
  ${QV_ROOT}/client/filedist/FileMessages.cpp
  ${QV_ROOT}/client/filedist/internal/ReceivedPath.cpp)
target_include_directories(QvFiledistFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_file_messages LIBS QvFiledistFuzz)
