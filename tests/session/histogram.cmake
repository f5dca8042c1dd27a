vx_test(histogram_geometry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/histogram_geometry_test.cpp
  DEPS vx_session)
