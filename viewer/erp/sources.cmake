# The ERP database layer (core, no widgets) and the server dialog (windows).
list(APPEND SORVANI_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/odbc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password.cpp
  ${CMAKE_CURRENT_LIST_DIR}/set_password.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database.cpp)
list(APPEND SORVANI_CORE_LIBS ODBC::ODBC qt6keychain)
list(APPEND SORVANI_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/frmserver.h
  ${CMAKE_CURRENT_LIST_DIR}/frmserver.cpp)
