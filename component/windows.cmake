# The component as a Windows in-process server: KALDOVEN.dll and kaldoven.exe.
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
kaldoven_widl(${CMAKE_CURRENT_SOURCE_DIR}/idl/kaldoven.idl ${generated})
kaldoven_idl_header(${CMAKE_CURRENT_SOURCE_DIR}/idl/kaldoven.idl ${generated}/include/kaldoven/kaldoven_idl.h)
kaldoven_resources_rc(${generated}/kaldoven_resources.rc ${CMAKE_CURRENT_SOURCE_DIR}/src/com_windows/toolbox_bitmap.txt
                      ${CMAKE_CURRENT_SOURCE_DIR}/src/messages.cpp)

# The widl header and the identifiers, for the module and for the C test client.
add_library(kaldoven_winapi INTERFACE)
target_include_directories(kaldoven_winapi INTERFACE ${generated} ${generated}/include)
target_sources(kaldoven_winapi INTERFACE ${generated}/kaldoven_h.h ${generated}/kaldoven_i.c)
target_link_libraries(kaldoven_winapi INTERFACE ole32 oleaut32 uuid)

set(core_sources class_registration.cpp object_counts.cpp codecs.cpp messages.cpp ansi.cpp backends/cryptoapi_steps.cpp backends/https_wininet.cpp)
list(TRANSFORM core_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/)
add_library(kaldoven_core STATIC ${core_sources})
target_include_directories(kaldoven_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                ${generated}/include)
target_link_libraries(kaldoven_core PUBLIC crypt32 wininet advapi32)

file(GLOB com_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/com_windows/*.cpp)
add_library(KALDOVEN SHARED ${com_sources} src/com_windows/kaldoven.rc
                            src/com_windows/kaldoven.def)
set_target_properties(KALDOVEN PROPERTIES PREFIX "" OUTPUT_NAME KALDOVEN)
target_include_directories(KALDOVEN PRIVATE ${generated})
target_link_libraries(KALDOVEN PRIVATE kaldoven_core kaldoven_winapi advapi32)
set_source_files_properties(src/com_windows/kaldoven.rc PROPERTIES
  OBJECT_DEPENDS "${generated}/kaldoven.tlb;${generated}/kaldoven_resources.rc")

# kaldoven.exe: the commands of the Linux build; register and unregister call the DLL's entry points.
file(GLOB tool_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/*.cpp)
list(REMOVE_ITEM tool_sources ${CMAKE_CURRENT_SOURCE_DIR}/tools/cmd_register.cpp)
add_executable(kaldoven ${tool_sources})
target_link_libraries(kaldoven PRIVATE kaldoven_core)
target_link_options(kaldoven PRIVATE -municode)
