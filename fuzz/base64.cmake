kaldoven_add_fuzzer(base64 LIBS platform_text)
