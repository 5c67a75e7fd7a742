# Message boxes: Qt's as the program shows them, and the scripted ones.
varvik_add_test(dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp LIBS forms)
