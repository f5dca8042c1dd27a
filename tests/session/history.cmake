vx_test(history_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_test.cpp
  DEPS vx_session)
