# The Windows cross build: the component (KALDOVEN.dll, kaldoven.exe) on its platform layers, and
# the programs the Wine tests run.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(FATAL_ERROR "The Windows build is x86_64 only")
endif()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# The C and C++ runtimes are linked into every module: nothing has to be shipped beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Threads REQUIRED)
enable_testing()
include(cmake/KaldovenResources.cmake)

add_subdirectory(platform/text)
add_subdirectory(platform/os)
add_subdirectory(platform/profile)
add_subdirectory(component)
add_subdirectory(tests/windows)
