# The INI profile file, and a writer process that the crash test kills.
add_executable(inifile_writer ${CMAKE_CURRENT_LIST_DIR}/inifile_writer.cpp)
target_link_libraries(inifile_writer PRIVATE forms)

varvik_add_test(inifile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/inifile_test.cpp LIBS forms)
add_dependencies(inifile_test inifile_writer)
target_compile_definitions(inifile_test PRIVATE
                           INIFILE_WRITER="$<TARGET_FILE:inifile_writer>")
