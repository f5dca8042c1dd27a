vx_test(session_tests
  SOURCES datafile_test.cpp hubdoc_test.cpp agentchecks_test.cpp lockfile_test.cpp
  DEPS vx_session
  LABELS tsan)
