# Every writer against links, devices, FIFOs and other owners' files.
vx_test(safefile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safefile_test.cpp
  DEPS vx_session)
