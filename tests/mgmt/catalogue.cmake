vx_test(catalogue_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mod_info_test.cpp
  DEPS vx_mgmt)
