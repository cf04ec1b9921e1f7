# The course player's live receiver: the header rules, the class list, the class information
# and the video frame head. No Qt.
add_library(QvPlayerLiveFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/player/parts/LiveMessages.cpp)
target_include_directories(QvPlayerLiveFuzz PUBLIC ${QV_ROOT})

qv_add_fuzzer(fuzz_player_live LIBS QvPlayerLiveFuzz)
