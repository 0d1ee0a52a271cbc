add_executable(codecs_bench ${CMAKE_CURRENT_LIST_DIR}/codecs_bench.cpp)
target_link_libraries(codecs_bench PRIVATE kaldoven_core OpenSSL::Crypto)
