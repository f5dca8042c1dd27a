vx_test(gui_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_logic_test.cpp
  DEPS vx_session)
