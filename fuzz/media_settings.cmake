# The remote media-settings record (15 bytes from a teacher) and its clamping to the settings
# ranges. No Qt: a small static library of just these sources.
add_library(QvMediaSettingsFuzz STATIC
  ${QV_ROOT}/client/core/ByteReader.cpp
  ${QV_ROOT}/client/core/ByteWriter.cpp
  ${QV_ROOT}/client/core/FixedText.cpp
  ${QV_ROOT}/client/core/MediaSettings.cpp)
target_include_directories(QvMediaSettingsFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_media_settings LIBS QvMediaSettingsFuzz)
