# Network ports: the Telnet protocol unit, addresses, and the port against
# ser2net and sredird in front of rs485bus nodes.
varvik_add_test(network_protocol_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/telnetcomport_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/networkaddress_test.cpp
  LIBS serial)
varvik_add_test(network_port_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/networkport_test.cpp
  LIBS serial)
target_include_directories(network_port_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/rs485bus
                                                     ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(network_port_test PRIVATE RS485BUS_PATH="$<TARGET_FILE:rs485bus>")
add_dependencies(network_port_test rs485bus)
