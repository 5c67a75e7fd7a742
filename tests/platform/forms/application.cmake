# The application object; it needs a main of its own, since it is the QApplication.
add_executable(application_test ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp)
target_link_libraries(application_test PRIVATE forms scriptedmessages GTest::gtest Qt6::Test)
varvik_discover_tests(application_test)
