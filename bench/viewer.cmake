# The viewer's start on a verified PDF against `kaldoven verifica` alone (see docs/operations.md).
if(TARGET sorvani_ui)
  add_executable(viewer_start_probe ${CMAKE_CURRENT_LIST_DIR}/viewer_start_probe.cpp)
  target_link_libraries(viewer_start_probe PRIVATE sorvani_ui)
  add_executable(viewer_start_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_start_bench.cpp)
  target_link_libraries(viewer_start_bench PRIVATE kaldoven_test_support platform_com Qt6::Gui)
  target_compile_definitions(viewer_start_bench PRIVATE KALDOVEN_COMMAND="$<TARGET_FILE:kaldoven>"
                                                        KALDOVEN_MODULE="$<TARGET_FILE:KALDOVEN>"
                                                        VIEWER_PROBE="$<TARGET_FILE:viewer_start_probe>")
  add_dependencies(viewer_start_bench kaldoven KALDOVEN verifyd viewer_start_probe)
endif()
