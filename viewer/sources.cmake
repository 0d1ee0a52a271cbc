# modMain and the viewer-wide pieces.
list(APPEND SORVANI_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp)
list(APPEND SORVANI_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/verification.cpp)
# The verification client: the component is created through the COM layer, never linked.
list(APPEND SORVANI_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/getencriptedfile.cpp)
list(APPEND SORVANI_CORE_LIBS kaldoven_api platform_text)
# Start-up and file icons need the windows.
list(APPEND SORVANI_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/modmain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileicons.cpp)
