# Courseware input from outside: page changes from the class (and from recordings), the addresses
# in them, course list files and course deletion notices. Qt-free sources only.
add_library(QvCoursewareFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/client/core/protocol/SafeFileName.cpp
  ${QV_ROOT}/client/courseware/WebPageSync.cpp
  ${QV_ROOT}/client/courseware/CourseUrl.cpp
  ${QV_ROOT}/client/courseware/CCourseList.cpp
  ${QV_ROOT}/client/courseware/CourseDeleteMessage.cpp)
target_include_directories(QvCoursewareFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_web_page_sync LIBS QvCoursewareFuzz)
qv_add_fuzzer(fuzz_course_list LIBS QvCoursewareFuzz)
