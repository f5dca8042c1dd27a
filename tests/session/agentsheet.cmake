vx_test(agentsheet_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agentsheet_test.cpp
  DEPS vx_session)
