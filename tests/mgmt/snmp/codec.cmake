# Object identifiers, the MIB name table and the message codec.
vx_test(snmp_codec_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/oid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/name_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dg_malformed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dg_print_test.cpp
  DEPS vx_snmp
  LABELS codec)
target_compile_definitions(snmp_codec_tests PRIVATE
  VX_SNMP_VECTORS_DIR="${CMAKE_CURRENT_LIST_DIR}/vectors")
