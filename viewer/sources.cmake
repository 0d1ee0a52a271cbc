# modMain and the viewer-wide pieces.
list(APPEND SORVANI_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp)
list(APPEND SORVANI_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/verification.cpp)
