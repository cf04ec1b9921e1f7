# The discussion tools' readers of peer payloads. No Qt: a small static library of just the
# message code and what it uses.
add_library(QvDiscussionFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/discussion/DiscussionMessages.cpp)
target_include_directories(QvDiscussionFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_discussion_messages LIBS QvDiscussionFuzz)
