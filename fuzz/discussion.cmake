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

# The mailbox file's reader, with Qt's Core for its texts.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(QvMailboxFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/platform/AppPaths.cpp
  ${QV_ROOT}/client/core/protocol/SafeFileName.cpp
  ${QV_ROOT}/client/discussion/ChatTextCut.cpp
  ${QV_ROOT}/client/discussion/MailboxStore.cpp)
target_include_directories(QvMailboxFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)
target_link_libraries(QvMailboxFuzz PUBLIC Qt6::Core)

qv_add_fuzzer(fuzz_mailbox_file LIBS QvMailboxFuzz)
