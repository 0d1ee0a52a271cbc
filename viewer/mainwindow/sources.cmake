# frmMain, its layout pass and the document panes.
list(APPEND SORVANI_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commondialog.cpp)
list(APPEND SORVANI_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmmain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_activate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analyze_container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/htmlpane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdfpane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qtdesktop.cpp)
