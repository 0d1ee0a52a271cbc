# The viewer's pictures, drawn by draw_pictures.cpp. The PNGs are committed; rebuild them with
# `cmake --build --preset dev --target sorvani_pictures`.
list(APPEND SORVANI_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/pictures.qrc)

if(KALDOVEN_BUILD_GUI)
  add_executable(sorvani_draw_pictures EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/draw_pictures.cpp)
  target_link_libraries(sorvani_draw_pictures PRIVATE Qt6::Gui)
  add_custom_target(sorvani_pictures
    COMMAND sorvani_draw_pictures ${CMAKE_CURRENT_LIST_DIR}
    COMMENT "Drawing the viewer's pictures")
endif()
