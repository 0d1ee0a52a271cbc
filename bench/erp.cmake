# Archiving a 50 MiB container into SQLite against the sqlite3 client storing the same file with
# readfile(), and the same archive into PostgreSQL (see docs/erp.md).
if(TARGET erp_test_support)
  add_executable(erp_bench ${CMAKE_CURRENT_LIST_DIR}/erp_bench.cpp)
  target_link_libraries(erp_bench PRIVATE erp_test_support)
  target_compile_definitions(erp_bench PRIVATE
    ERP_PG_CLUSTER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/viewer/erp/pg_cluster.sh")
endif()
