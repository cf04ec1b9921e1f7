# The audition messages between a teacher and a student: sound setup lists, remote settings
# and text lines. No Qt: a small static library of just these sources.
add_library(QvAuditionFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/AuditionMessages.cpp)
target_include_directories(QvAuditionFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_audition_messages LIBS QvAuditionFuzz)
