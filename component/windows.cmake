# The component as a Windows in-process server (included from CMakeLists.txt for WIN32):
# CryptoAPI and WinINet behind the back-end interfaces, KALDOVEN.dll with its type library, toolbox
# picture and string table, and kaldoven.exe.
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
kaldoven_widl(${CMAKE_CURRENT_SOURCE_DIR}/idl/kaldoven.idl ${generated})
kaldoven_bitmap_rc(${generated}/kaldoven_bitmap.rc ${CMAKE_CURRENT_SOURCE_DIR}/src/com_windows/toolbox_bitmap.txt)
kaldoven_string_table_rc(${generated}/kaldoven_messages.rc ${CMAKE_CURRENT_SOURCE_DIR}/src/messages.def)

target_sources(kaldoven_core PRIVATE src/backends/cryptoapi/crypto_cryptoapi.cpp
                                     src/backends/wininet/https_wininet.cpp)
target_link_libraries(kaldoven_core PUBLIC crypt32 wininet advapi32)

# The widl header and the interface's identifiers, for the module and for C clients (the tests).
add_library(kaldoven_winapi INTERFACE)
target_include_directories(kaldoven_winapi INTERFACE ${generated})
target_sources(kaldoven_winapi INTERFACE ${generated}/kaldoven_h.h ${generated}/kaldoven_i.c)
target_link_libraries(kaldoven_winapi INTERFACE ole32 oleaut32 uuid)

# KALDOVEN.dll: the class, its factory, the exports of kaldoven.def and registration.
add_library(KALDOVEN SHARED
  src/com_windows/class.cpp
  src/com_windows/exports.cpp
  src/com_windows/registration.cpp
  src/com_windows/kaldoven.def
  src/com_windows/kaldoven.rc)
set_target_properties(KALDOVEN PROPERTIES PREFIX "" OUTPUT_NAME KALDOVEN)
target_link_libraries(KALDOVEN PRIVATE kaldoven_core kaldoven_winapi advapi32)
set_source_files_properties(src/com_windows/kaldoven.rc PROPERTIES
  OBJECT_DEPENDS "${generated}/kaldoven.tlb;${generated}/kaldoven_bitmap.rc;${generated}/kaldoven_messages.rc")

# kaldoven.exe: the commands of the Linux build; register and unregister call the DLL's entry
# points. It carries the string table too, for the result lines it makes itself.
add_executable(kaldoven
  tools/cmd_firma.cpp
  tools/cmd_register.cpp
  tools/cmd_verifica.cpp
  tools/cmd_verifica_lote.cpp
  tools/kaldoven.cpp
  tools/windows/module_registration.cpp
  tools/windows/kaldoven.rc)
target_link_libraries(kaldoven PRIVATE kaldoven_core)
target_include_directories(kaldoven PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools ${generated})
target_compile_definitions(kaldoven PRIVATE KALDOVEN_MODULE_DIR="." KALDOVEN_MODULE_FILE="KALDOVEN.dll")
# The batch verification digests with OpenSSL, which this build does not carry: the command says
# it is not available here.
target_compile_definitions(kaldoven PRIVATE KALDOVEN_BATCH=0)
set_source_files_properties(tools/windows/kaldoven.rc PROPERTIES OBJECT_DEPENDS "${generated}/kaldoven_messages.rc")
