# The readers of the server commands the client handles (no Qt): entry reply, lists, records,
# notices, kick and address messages.
add_library(QvServerMessagesFuzz STATIC ${QV_ROOT}/client/core/protocol/ServerMessages.cpp)
target_link_libraries(QvServerMessagesFuzz PUBLIC QvCoreFuzz)

qv_add_fuzzer(fuzz_server_messages LIBS QvServerMessagesFuzz)
