# Build helpers shared by every layer.

add_library(vx_options INTERFACE)
target_compile_options(vx_options INTERFACE -Wall -Wextra $<$<BOOL:${VX_WERROR}>:-Werror>)

if(VX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VX_SANITIZE must be empty, 'address' or 'thread'")
endif()

# vx_library(name SOURCES ... DEPS ...): one static library per layer, with
# src/ as its include root.
function(vx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC vx_options ${ARG_DEPS})
endfunction()

# vx_test(name SOURCES ... DEPS ... [LABELS ...]): a GoogleTest executable
# registered with CTest. Label "tsan" puts it into the ThreadSanitizer run.
function(vx_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # A sanitizer build may ask for one group of suites only (VX_ONLY_LABEL):
  # the others stay defined, so that whatever refers to them still
  # configures, but are neither built by default nor registered.
  set(skip OFF)
  if(VX_ONLY_LABEL AND NOT VX_ONLY_LABEL IN_LIST ARG_LABELS)
    set(skip ON)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE vx_options ${ARG_DEPS} GTest::gtest_main GTest::gmock Threads::Threads)
  if(skip)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY VX_ALL_TESTS ${name})
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY VX_TSAN_TESTS ${name})
  endif()
endfunction()

# Adds every immediate subfolder of `dir` that has a CMakeLists.txt.
function(vx_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Aggregate targets: all_tests builds every suite, tsan_tests only those the
# ThreadSanitizer run needs.
function(vx_finish_test_groups)
  get_property(all GLOBAL PROPERTY VX_ALL_TESTS)
  get_property(tsan GLOBAL PROPERTY VX_TSAN_TESTS)
  add_custom_target(all_tests)
  add_custom_target(tsan_tests)
  if(all)
    add_dependencies(all_tests ${all})
  endif()
  if(tsan)
    add_dependencies(tsan_tests ${tsan})
  endif()
endfunction()

# vx_glob_library(name DEPS ...): a layer whose sources are every .cpp of its
# folder, for folders that several people fill at once.
function(vx_glob_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  vx_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# Fuzz builds (clang): every library gets coverage instrumentation, the
# fuzzers themselves link libFuzzer's main.
if(VX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX_BUILD_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_all)
endif()

# vx_fuzzer(name SOURCES ... DEPS ... [CORPUS dir] [DICT file] [MAX_LEN n]):
# a libFuzzer target. scripts/fuzz.sh runs every one of them, seeded from
# CORPUS, with the dictionary and the longest input its inputs can have
# (an input the code refuses at once for its length teaches nothing).
function(vx_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;DICT;MAX_LEN" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all ${name})
  # One line per target: name|corpus|dictionary|max_len (empty when none).
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS "${name}|${ARG_CORPUS}|${ARG_DICT}|${ARG_MAX_LEN}")
  get_property(list GLOBAL PROPERTY VX_FUZZERS)
  string(REPLACE ";" "\n" text "${list}")
  file(WRITE ${PROJECT_BINARY_DIR}/fuzzers.txt "${text}\n")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
endfunction()
