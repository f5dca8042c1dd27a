vx_test(agentlist_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agentlist_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/agentpurge_test.cpp
  DEPS vx_session)
