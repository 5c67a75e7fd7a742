# Serial port, thread priority and port-number tests.
varvik_add_test(serialport_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serialport_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/serialport_seam_test.cpp
  LIBS serial)
varvik_add_test(threadpriority_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/threadpriority_test.cpp
  LIBS serial)
varvik_add_test(portdevice_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/portdevice_test.cpp
  LIBS serial forms)
