# The application object; it needs a main of its own, since it is the QApplication.
add_executable(application_test ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp)
target_link_libraries(application_test PRIVATE forms GTest::gtest Qt6::Test)
gtest_discover_tests(application_test DISCOVERY_MODE PRE_TEST
                     PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
