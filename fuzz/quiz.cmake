# The quiz traffic and the test-paper and vote files. No Qt: the codec, the file formats and
# what they use.
add_library(QvQuizFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/quiz/QuizMessages.cpp
  ${QV_ROOT}/client/quiz/QuizFiles.cpp)
target_include_directories(QvQuizFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_quiz_messages LIBS QvQuizFuzz)
qv_add_fuzzer(fuzz_quiz_files LIBS QvQuizFuzz)
