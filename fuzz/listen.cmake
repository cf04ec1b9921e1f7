# Receive path of the listener's accepted connections and of the multicast socket.
qv_add_fuzzer(fuzz_server_frames LIBS BmNetFuzz)
