# The hub operations against vx-hubsim, on real worker threads over UDP on
# loopback.
if(TARGET vx-hubsim)
  find_package(nlohmann_json 3 REQUIRED)
  vx_test(hubops_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hubops_fixture.cpp
            ${PROJECT_SOURCE_DIR}/tests/hubsim/hubsim_process.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hubops_util_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hubops_cnfg_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hubops_load_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hubops_moves_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hubops_hostile_test.cpp
    DEPS vx_mgmt nlohmann_json::nlohmann_json
    LABELS tsan)
  if(TARGET hubops_tests)
    target_compile_definitions(hubops_tests PRIVATE
      HUBSIM_EXE="$<TARGET_FILE:vx-hubsim>"
      HUBSIM_SCENARIO_DIR="${PROJECT_SOURCE_DIR}/tools/hubsim/scenarios")
    add_dependencies(hubops_tests vx-hubsim)
  endif()
endif()
