vx_test(companions_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/companions_test.cpp
  DEPS vx_session)
