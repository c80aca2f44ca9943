# Small helpers so that every library, test, benchmark and fuzz target is
# declared the same way, with its sources listed by hand.

function(virel_apply_sanitizers)
  if(VIREL_SANITIZE STREQUAL "")
    return()
  endif()
  if(VIREL_SANITIZE STREQUAL "fuzzer")
    set(flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  else()
    list(JOIN VIREL_SANITIZE "," joined)
    set(flags -fsanitize=${joined} -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${flags} -fno-omit-frame-pointer)
  if(VIREL_SANITIZE STREQUAL "fuzzer")
    add_link_options(-fsanitize=address,undefined)
  else()
    add_link_options(${flags})
  endif()
endfunction()

# virel_library(NAME SOURCES ... [DEPS ...])
# A static, position-independent library of the module; its headers are
# included from the repository root ("artwork/blob.h").
function(virel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# virel_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest binary, registered with CTest as one test. The label
# "threads" puts it into the ThreadSanitizer run as well.
function(virel_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "VIREL_BUILD_DIR=${PROJECT_BINARY_DIR};VIREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# virel_bench(NAME SOURCES ... [DEPS ...])
function(virel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# virel_fuzz(NAME SOURCES ... [DEPS ...])
# A libFuzzer target; its binary carries the target's name, its seeds live in
# fuzz/corpus/NAME/.
function(virel_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VIREL_FUZZ_TARGETS ${name})
endfunction()
