kaldoven_add_fuzzer(base64 LIBS kaldoven_core)
