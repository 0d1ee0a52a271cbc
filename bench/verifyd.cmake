# verifyd's check against its floor and its answer latency over loopback (see docs/verification.md).
add_executable(verifyd_bench ${CMAKE_CURRENT_LIST_DIR}/verifyd_bench.cpp)
target_link_libraries(verifyd_bench PRIVATE verifyd_check kaldoven_test_support CURL::libcurl)
add_dependencies(verifyd_bench verifyd)
