# Components, forms, the check box, message dialogs and the screen size.
varvik_add_test(forms_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/forms_test.cpp LIBS forms)
