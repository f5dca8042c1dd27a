vx_test(packedrecord_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/packedrecord_test.cpp
  DEPS vx_session)
