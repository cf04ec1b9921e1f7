# Receive path of the UDP peer and cast sockets.
qv_add_fuzzer(fuzz_datagram LIBS BmNetFuzz)
