# The component's interface is described once, in component/idl/kaldoven.idl.
#
# kaldoven_idl_header(IDL OUT): reads the IDL at configure time and writes OUT, a C++ header with
# the library's, class's and interface's names, identifiers and help strings and the interface's
# methods (DISPIDs, help strings, parameter names), for the Linux COM layer, which has no widl.
# Only the shapes that layer can call are accepted: an interface derived from IDispatch whose
# methods take BSTRs in and give one BSTR back; anything else stops the configuration.
#
# kaldoven_widl(IDL OUTDIR): for the Windows build, the widl commands that make OUTDIR/<name>_h.h,
# <name>_i.c and <name>.tlb, with the base IDL files and stdole2.tlb of Debian's Wine packages.
# The type library is a win32 one, which registers under "win32" and which 64-bit processes read
# as well (BSTRs and HRESULTs only: nothing in it depends on the pointer size).

set(_kaldoven_ws "[ \t\r\n]*")
set(_kaldoven_ident "[A-Za-z_][A-Za-z_0-9]*")

# The value of attribute NAME(...) in the attribute text ATTRS, or "" when absent.
function(_kaldoven_idl_attribute attrs name out)
  string(REGEX MATCH "(^|[ \t\r\n,])${name}${_kaldoven_ws}\\(([^)]*)\\)" match "${attrs}")
  set(value "${CMAKE_MATCH_2}")
  string(STRIP "${value}" value)
  if(value MATCHES "^\"(.*)\"$")
    set(value "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(_kaldoven_idl_require value what idl)
  if(value STREQUAL "")
    message(FATAL_ERROR "${idl}: cannot find ${what}")
  endif()
endfunction()

function(kaldoven_idl_header idl out)
  file(READ "${idl}" text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${idl}")

  # interface NAME : IDispatch { methods };  with its attributes before it
  if(NOT text MATCHES "\\[([^]]*)\\]${_kaldoven_ws}interface[ \t]+(${_kaldoven_ident})${_kaldoven_ws}:${_kaldoven_ws}IDispatch${_kaldoven_ws}{([^}]*)}")
    message(FATAL_ERROR "${idl}: no interface derived from IDispatch")
  endif()
  set(itf_attrs "${CMAKE_MATCH_1}")
  set(itf_name "${CMAKE_MATCH_2}")
  set(itf_body "${CMAKE_MATCH_3}")
  _kaldoven_idl_attribute("${itf_attrs}" uuid itf_uuid)
  _kaldoven_idl_attribute("${itf_attrs}" helpstring itf_help)
  _kaldoven_idl_require("${itf_uuid}" "the interface's uuid" "${idl}")
  if(NOT itf_attrs MATCHES "(^|[ \t\r\n,])dual([ \t\r\n,]|$)")
    message(FATAL_ERROR "${idl}: ${itf_name} must be dual")
  endif()

  # library NAME { ... }  and  coclass NAME { ... }, each with its attributes before it
  if(NOT text MATCHES "\\[([^]]*)\\]${_kaldoven_ws}library[ \t]+(${_kaldoven_ident})")
    message(FATAL_ERROR "${idl}: no library")
  endif()
  set(lib_name "${CMAKE_MATCH_2}")
  _kaldoven_idl_attribute("${CMAKE_MATCH_1}" uuid lib_uuid)
  _kaldoven_idl_attribute("${CMAKE_MATCH_1}" helpstring lib_help)
  _kaldoven_idl_attribute("${CMAKE_MATCH_1}" version lib_version)
  _kaldoven_idl_require("${lib_uuid}" "the library's uuid" "${idl}")
  if(NOT lib_version MATCHES "^([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${idl}: the library needs a version MAJOR.MINOR")
  endif()
  set(lib_major ${CMAKE_MATCH_1})
  set(lib_minor ${CMAKE_MATCH_2})
  if(NOT text MATCHES "\\[([^]]*)\\]${_kaldoven_ws}coclass[ \t]+(${_kaldoven_ident})")
    message(FATAL_ERROR "${idl}: no coclass")
  endif()
  set(cls_name "${CMAKE_MATCH_2}")
  _kaldoven_idl_attribute("${CMAKE_MATCH_1}" uuid cls_uuid)
  _kaldoven_idl_attribute("${CMAKE_MATCH_1}" helpstring cls_help)
  _kaldoven_idl_require("${cls_uuid}" "the coclass's uuid" "${idl}")

  # [id(N), helpstring("...")] HRESULT NAME([in] BSTR a, ..., [out, retval] BSTR* r)  (the ";"
  # after it is left out: it would split the list of matches)
  set(method_re "\\[([^]]*)\\]${_kaldoven_ws}HRESULT[ \t]+(${_kaldoven_ident})${_kaldoven_ws}\\(([^)]*)\\)")
  string(REGEX MATCHALL "${method_re}" methods "${itf_body}")
  if(NOT methods)
    message(FATAL_ERROR "${idl}: ${itf_name} has no methods")
  endif()
  set(param_lists "")
  set(method_rows "")
  set(dispid_consts "")
  foreach(method IN LISTS methods)
    string(REGEX MATCH "${method_re}" _ "${method}")
    set(m_attrs "${CMAKE_MATCH_1}")
    set(m_name "${CMAKE_MATCH_2}")
    set(m_params "${CMAKE_MATCH_3}")
    _kaldoven_idl_attribute("${m_attrs}" id m_id)
    _kaldoven_idl_attribute("${m_attrs}" helpstring m_help)
    _kaldoven_idl_require("${m_id}" "the id of ${m_name}" "${idl}")
    string(REGEX MATCHALL "\\[in\\]${_kaldoven_ws}BSTR[ \t\r\n]+${_kaldoven_ident}" ins "${m_params}")
    string(REGEX MATCHALL "\\[out,${_kaldoven_ws}retval\\]${_kaldoven_ws}BSTR${_kaldoven_ws}\\*${_kaldoven_ws}${_kaldoven_ident}" rets "${m_params}")
    string(REGEX REPLACE "[^[]" "" brackets "${m_params}")
    list(LENGTH ins n_in)
    list(LENGTH rets n_ret)
    string(LENGTH "${brackets}" n_all)
    math(EXPR n_known "${n_in} + ${n_ret}")
    if(NOT n_ret EQUAL 1 OR NOT n_all EQUAL n_known)
      message(FATAL_ERROR "${idl}: ${m_name} must take BSTRs in and return one BSTR")
    endif()
    set(names "")
    foreach(p IN LISTS ins)
      string(REGEX MATCH "(${_kaldoven_ident})$" p_name "${p}")
      string(APPEND names "\"${p_name}\", ")
    endforeach()
    string(APPEND param_lists "inline constexpr const char* k${m_name}Params[] = {${names}nullptr};\n")
    string(APPEND method_rows "    {\"${m_name}\", ${m_id}, \"${m_help}\", ${n_in}, k${m_name}Params},\n")
    string(APPEND dispid_consts "inline constexpr int kDispid${m_name} = ${m_id};\n")
  endforeach()

  file(RELATIVE_PATH idl_name "${PROJECT_SOURCE_DIR}" "${idl}")
  string(CONCAT content
    "// Made by CMake from ${idl_name}: edit that file, not this one.\n"
    "#pragma once\n\n"
    "namespace kaldoven::idl {\n\n"
    "inline constexpr char kLibraryName[] = \"${lib_name}\";\n"
    "inline constexpr char kLibraryUuid[] = \"{${lib_uuid}}\";\n"
    "inline constexpr unsigned short kLibraryMajor = ${lib_major};\n"
    "inline constexpr unsigned short kLibraryMinor = ${lib_minor};\n"
    "inline constexpr char kLibraryHelp[] = \"${lib_help}\";\n\n"
    "inline constexpr char kClassName[] = \"${cls_name}\";\n"
    "inline constexpr char kClassUuid[] = \"{${cls_uuid}}\";\n"
    "inline constexpr char kClassHelp[] = \"${cls_help}\";\n\n"
    "inline constexpr char kInterfaceName[] = \"${itf_name}\";\n"
    "inline constexpr char kInterfaceUuid[] = \"{${itf_uuid}}\";\n"
    "inline constexpr char kInterfaceHelp[] = \"${itf_help}\";\n\n"
    "// The interface's own methods in vtable order, after IUnknown's and IDispatch's seven.\n"
    "struct Method {\n"
    "  const char* name;\n"
    "  int dispid;\n"
    "  const char* help;\n"
    "  unsigned paramCount;  // BSTRs in; the result is one BSTR out\n"
    "  const char* const* params;\n"
    "};\n\n"
    "${param_lists}\n"
    "inline constexpr Method kMethods[] = {\n${method_rows}};\n\n"
    "${dispid_consts}\n"
    "}  // namespace kaldoven::idl\n")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${content}" @ONLY)
endfunction()

function(kaldoven_widl idl outdir)
  get_filename_component(name "${idl}" NAME_WE)
  set(wine_include /usr/include/wine/wine/windows)
  set(wine_tlbs /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  if(NOT EXISTS ${wine_include}/oaidl.idl OR NOT EXISTS ${wine_tlbs}/stdole2.tlb)
    message(FATAL_ERROR "widl needs oaidl.idl (libwine-dev) and stdole2.tlb (libwine): run scripts/bootstrap")
  endif()
  add_custom_command(
    OUTPUT ${outdir}/${name}_h.h ${outdir}/${name}_i.c ${outdir}/${name}.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${KALDOVEN_WIDL} --win64 -I${wine_include} -L${wine_tlbs}
            -h -H ${outdir}/${name}_h.h -u -U ${outdir}/${name}_i.c ${idl}
    COMMAND ${KALDOVEN_WIDL} --win32 -I${wine_include} -L${wine_tlbs} -t -T ${outdir}/${name}.tlb ${idl}
    DEPENDS ${idl}
    COMMENT "widl ${name}.idl"
    VERBATIM)
endfunction()
