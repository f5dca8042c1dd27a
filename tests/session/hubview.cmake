vx_test(hubview_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hubview_layout_test.cpp ${CMAKE_CURRENT_LIST_DIR}/hubview_text_test.cpp
  DEPS vx_session)
