# The driver's RS-485 mode, the port list and the watch for a device's return.
varvik_add_test(serial_line_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rs485mode_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/portlist_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/devicewatch_test.cpp
  LIBS serial)
target_include_directories(serial_line_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/rs485bus)
target_compile_definitions(serial_line_test PRIVATE RS485BUS_PATH="$<TARGET_FILE:rs485bus>")
add_dependencies(serial_line_test rs485bus)
