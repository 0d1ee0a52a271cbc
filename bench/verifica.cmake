# VERIFICA against curl on the same verifyd, and VERIFICA's peak memory (see docs/verification.md).
add_executable(verifica_bench ${CMAKE_CURRENT_LIST_DIR}/verifica_bench.cpp)
target_link_libraries(verifica_bench PRIVATE kaldoven_core kaldoven_test_support)
target_compile_definitions(verifica_bench PRIVATE KALDOVEN_COMMAND="$<TARGET_FILE:kaldoven>")
add_dependencies(verifica_bench kaldoven verifyd)
