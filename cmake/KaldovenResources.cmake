# Resources of the Windows module that CMake writes from the project's own sources.
#
# kaldoven_resources_rc(OUT DRAWING MESSAGES): writes OUT, a resource script fragment with
#   - bitmap 102, the picture drawn in DRAWING (a palette of characters, then one text row per
#     pixel row), as an inline 24-bit device-independent bitmap;
#   - the string table of the messages read from MESSAGES, in Spanish (the script is UTF-8).

set(_kaldoven_bitmap_id 102)

# Appends the little-endian bytes of VALUE (SIZE bytes) to the list in BYTES_VAR.
function(_kaldoven_append_le bytes_var value size)
  set(bytes ${${bytes_var}})
  foreach(i RANGE 1 ${size})
    math(EXPR b "${value} & 255")
    list(APPEND bytes ${b})
    math(EXPR value "${value} >> 8")
  endforeach()
  set(${bytes_var} ${bytes} PARENT_SCOPE)
endfunction()

function(_kaldoven_bitmap_rc drawing out_var)
  file(STRINGS "${drawing}" lines)
  set(section "")
  set(rows "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    elseif(line STREQUAL "palette" OR line STREQUAL "picture")
      set(section "${line}")
    elseif(section STREQUAL "palette" AND line MATCHES "^(.) ([0-9A-Fa-f][0-9A-Fa-f])([0-9A-Fa-f][0-9A-Fa-f])([0-9A-Fa-f][0-9A-Fa-f])$")
      # Stored as blue, green, red.
      set(_colour_${CMAKE_MATCH_1} "0x${CMAKE_MATCH_4};0x${CMAKE_MATCH_3};0x${CMAKE_MATCH_2}")
    elseif(section STREQUAL "picture")
      list(APPEND rows "${line}")
    else()
      message(FATAL_ERROR "${drawing}: cannot read '${line}'")
    endif()
  endforeach()
  list(LENGTH rows height)
  list(GET rows 0 first)
  string(LENGTH "${first}" width)
  math(EXPR row_bytes "(${width} * 3 + 3) / 4 * 4")
  math(EXPR image_bytes "${row_bytes} * ${height}")

  # BITMAPINFOHEADER, then the rows bottom-up, each padded to four bytes.
  set(bytes "")
  foreach(pair 40:4 ${width}:4 ${height}:4 1:2 24:2 0:4 ${image_bytes}:4 0:4 0:4 0:4 0:4)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 value)
    list(GET pair 1 size)
    _kaldoven_append_le(bytes ${value} ${size})
  endforeach()
  math(EXPR last "${height} - 1")
  foreach(r RANGE ${last} 0 -1)
    list(GET rows ${r} row)
    string(LENGTH "${row}" n)
    if(NOT n EQUAL width)
      message(FATAL_ERROR "${drawing}: every row must be ${width} pixels wide")
    endif()
    math(EXPR stop "${width} - 1")
    foreach(c RANGE 0 ${stop})
      string(SUBSTRING "${row}" ${c} 1 pixel)
      if(NOT DEFINED _colour_${pixel})
        message(FATAL_ERROR "${drawing}: no colour for '${pixel}'")
      endif()
      foreach(b IN LISTS _colour_${pixel})
        math(EXPR b "${b}")
        list(APPEND bytes ${b})
      endforeach()
    endforeach()
    math(EXPR pad "${row_bytes} - ${width} * 3")
    if(pad GREATER 0)
      foreach(i RANGE 1 ${pad})
        list(APPEND bytes 0)
      endforeach()
    endif()
  endforeach()

  # Inline resource data is a list of 16-bit words.
  list(LENGTH bytes count)
  math(EXPR odd "${count} % 2")
  if(odd)
    list(APPEND bytes 0)
    math(EXPR count "${count} + 1")
  endif()
  file(RELATIVE_PATH drawing_name "${PROJECT_SOURCE_DIR}" "${drawing}")
  set(text "${_kaldoven_bitmap_id} 2 // RT_BITMAP, ${width} x ${height}, from ${drawing_name}\nBEGIN\n ")
  math(EXPR words "${count} / 2 - 1")
  foreach(w RANGE 0 ${words})
    math(EXPR lo_at "${w} * 2")
    math(EXPR hi_at "${w} * 2 + 1")
    list(GET bytes ${lo_at} lo)
    list(GET bytes ${hi_at} hi)
    math(EXPR word "${lo} + ${hi} * 256" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND text " ${word}")
    if(w LESS words)
      string(APPEND text ",")
    endif()
    math(EXPR col "(${w} + 1) % 12")
    if(col EQUAL 0)
      string(APPEND text "\n ")
    endif()
  endforeach()
  string(APPEND text "\nEND\n")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(kaldoven_resources_rc out drawing messages)
  _kaldoven_bitmap_rc("${drawing}" bitmap)
  kaldoven_message_table("${messages}" ids texts)
  set(table "")
  foreach(id text IN ZIP_LISTS ids texts)
    string(REPLACE "\"" "\"\"" text "${text}")
    string(APPEND table "  ${id}, \"${text}\"\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${drawing}" "${messages}")
  string(CONCAT content
    "// Made by CMake from the project's sources: do not edit.\n\n"
    "${bitmap}\n"
    "LANGUAGE 0x0A, 0x03 // Spanish (Spain, modern sort)\n"
    "STRINGTABLE\nBEGIN\n${table}END\n")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${content}" @ONLY)
endfunction()

# The message table: the ids and texts (UTF-8) of the rows {ID, "TEXT"} of MESSAGES.
function(kaldoven_message_table messages ids_var texts_var)
  file(READ "${messages}" source)
  string(REGEX MATCHALL "{([0-9]+), \"([^\"]*)\"}" rows "${source}")
  set(ids "")
  set(texts "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "{([0-9]+), \"([^\"]*)\"}" _ "${row}")
    list(APPEND ids ${CMAKE_MATCH_1})
    list(APPEND texts "${CMAKE_MATCH_2}")
  endforeach()
  if(NOT ids)
    message(FATAL_ERROR "${messages}: no messages found")
  endif()
  set(${ids_var} ${ids} PARENT_SCOPE)
  set(${texts_var} ${texts} PARENT_SCOPE)
endfunction()

# kaldoven_messages_c_header(OUT MESSAGES): the message table as C data for tests: kMessages, an
# array of {id, wide text}, and one kMessage<ID> macro a message.
function(kaldoven_messages_c_header out messages)
  kaldoven_message_table("${messages}" ids texts)
  set(rows "")
  set(macros "")
  foreach(id text IN ZIP_LISTS ids texts)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND rows "    {${id}, L\"${text}\"},\n")
    string(APPEND macros "#define kMessage${id} L\"${text}\"\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${messages}")
  string(CONCAT content
    "/* Made by CMake from the message table: do not edit. */\n"
    "#pragma once\n\n"
    "${macros}\n"
    "static const struct {\n  unsigned id;\n  const wchar_t* text;\n} kMessages[] = {\n${rows}};\n")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${content}" @ONLY)
endfunction()

# kaldoven_messages_script(OUT TEMPLATE MESSAGES KIND): a test script from TEMPLATE with the message
# table in place of @KALDOVEN_MESSAGES@, as rows of a JScript object (KIND js) or assignments to the
# VBScript array `messages` (KIND vbs). Windows script hosts read scripts in the ANSI code page, so
# OUT is made in Windows-1252 at build time.
function(kaldoven_messages_script out template messages kind)
  kaldoven_message_table("${messages}" ids texts)
  set(KALDOVEN_MESSAGES "")
  foreach(id text IN ZIP_LISTS ids texts)
    if(kind STREQUAL "js")
      string(REPLACE "\\" "\\\\" text "${text}")
      string(REPLACE "\"" "\\\"" text "${text}")
      string(APPEND KALDOVEN_MESSAGES "  ${id}: \"${text}\",\n")
    else()
      string(REPLACE "\"" "\"\"" text "${text}")
      string(APPEND KALDOVEN_MESSAGES "messages(${id}) = \"${text}\"\n")
    endif()
  endforeach()
  get_filename_component(name "${out}" NAME)
  set(utf8 "${CMAKE_CURRENT_BINARY_DIR}/generated/${name}.utf-8")
  configure_file("${template}" "${utf8}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${messages}")
  add_custom_command(OUTPUT "${out}"
                     COMMAND iconv -f UTF-8 -t WINDOWS-1252 -o "${out}" "${utf8}"
                     DEPENDS "${utf8}"
                     VERBATIM)
endfunction()
