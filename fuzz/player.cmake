# The course player's own readers of outside input: voice records and HTTP header numbers.
add_library(QvPlayerFuzz STATIC ${QV_ROOT}/player/PlayerRecordParse.cpp)

qv_add_fuzzer(fuzz_player_input LIBS QvPlayerFuzz)
