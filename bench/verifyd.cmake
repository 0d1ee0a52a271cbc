# verifyd's check against its floor and its answer latency over loopback (see docs/verification.md).
add_executable(verifyd_bench ${CMAKE_CURRENT_LIST_DIR}/verifyd_bench.cpp)
target_link_libraries(verifyd_bench PRIVATE verifyd_check kaldoven_test_support CURL::libcurl)
add_dependencies(verifyd_bench verifyd)

# The load, slow-client and hostile mixes of scripts/stress-verifyd.
add_executable(verifyd_stress ${CMAKE_CURRENT_LIST_DIR}/verifyd_stress.cpp)
target_link_libraries(verifyd_stress PRIVATE platform_text kaldoven_test_support verifyd_probe Threads::Threads)
