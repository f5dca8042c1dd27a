# The transport, the exchange and the request layer: against scripted agents
# on loopback and against a real snmpd when one is installed.
vx_test(snmp_exchange_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/snmp_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/snmpd_test.cpp
  DEPS vx_snmp
  LABELS tsan)
