# The reader of course recording files: record headers, whole records, damage and the marker
# search. Plain C++: a small static library of just these sources.
add_library(QvRecordingFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/recording/CRawFile.cpp
  ${QV_ROOT}/client/recording/CourseFileReader.cpp
  ${QV_ROOT}/client/recording/CourseRecordFormat.cpp)

qv_add_fuzzer(fuzz_course_file LIBS QvRecordingFuzz)
