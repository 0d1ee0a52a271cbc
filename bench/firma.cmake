add_executable(firma_bench ${CMAKE_CURRENT_LIST_DIR}/firma_bench.cpp)
target_link_libraries(firma_bench PRIVATE kaldoven_core)
target_compile_definitions(firma_bench
                           PRIVATE KALDOVEN_MAKE_TEST_PKI="${PROJECT_SOURCE_DIR}/tests/support/make_test_pki.sh")
