# The remote media-settings record (15 bytes from a teacher) and its clamping to the settings
# ranges. No Qt: a small static library of just these sources.
add_library(QvMediaSettingsFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/MediaSettings.cpp)
target_include_directories(QvMediaSettingsFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)

qv_add_fuzzer(fuzz_media_settings LIBS QvMediaSettingsFuzz)
