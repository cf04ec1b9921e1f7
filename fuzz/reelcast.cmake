# The media broadcast's received input: stream messages (control ops, head and data pieces)
# gathered into a head as a receiver does, and the broadcast window's skin file. Qt's Core and
# Gui for the skin's pictures and regions.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
add_library(QvReelcastFuzz STATIC
  ${QV_ROOT}/base/ByteReader.cpp
  ${QV_ROOT}/base/ByteWriter.cpp
  ${QV_ROOT}/base/FixedText.cpp
  ${QV_ROOT}/client/core/protocol/ProtocolHeaders.cpp
  ${QV_ROOT}/platform/IniFile.cpp
  ${QV_ROOT}/client/reelcast/ReelcastMessages.cpp
  ${QV_ROOT}/client/reelcast/CReelcastFile.cpp
  ${QV_ROOT}/client/reelcast/ReelcastSkin.cpp)
target_include_directories(QvReelcastFuzz PUBLIC ${QV_ROOT}/client/core ${QV_ROOT}/transport)
target_link_libraries(QvReelcastFuzz PUBLIC Qt6::Core Qt6::Gui)

qv_add_fuzzer(fuzz_reelcast_stream LIBS QvReelcastFuzz)
qv_add_fuzzer(fuzz_reelcast_skin LIBS QvReelcastFuzz)

# The media window's MIDI file check (the synthesiser's library linked, never started here).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_FUZZ_MIDI REQUIRED fluidsynth)
add_library(QvMidiFuzz STATIC ${QV_ROOT}/client/reelcast/MidiSynth.cpp)
target_include_directories(QvMidiFuzz PUBLIC ${QV_ROOT}/client/core)
target_link_libraries(QvMidiFuzz PUBLIC Qt6::Core ${QV_FUZZ_MIDI_LINK_LIBRARIES})
qv_add_fuzzer(fuzz_midi_file LIBS QvMidiFuzz)
