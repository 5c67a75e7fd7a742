# What the user is told about a device they may not open.
varvik_add_test(deviceaccess_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deviceaccess_test.cpp
  LIBS serial)
