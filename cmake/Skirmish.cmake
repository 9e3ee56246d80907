# Shared compile settings and small helpers for the project's own targets.
add_library(skirmish_options INTERFACE)
target_compile_options(skirmish_options INTERFACE -Wall -Wextra -Wpedantic)
if(SKIRMISH_WERROR)
  target_compile_options(skirmish_options INTERFACE -Werror)
endif()
if(SKIRMISH_SANITIZE)
  target_compile_options(skirmish_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                    -fno-sanitize-recover=undefined)
  target_link_options(skirmish_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(skirmish_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(skirmish_options INTERFACE
  SKIRMISH_VERSION="${PROJECT_VERSION}"
  SKIRMISH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# skirmish_library(name SOURCES ... DEPS ... [PRIVATE_DEPS ...]): a static library of the project.
# DEPS are what its headers expose; PRIVATE_DEPS (the outside libraries it wraps) stay behind it, so
# nothing that links the library can include their headers by accident.
function(skirmish_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC skirmish_options ${ARG_DEPS})
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# skirmish_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with ctest.
function(skirmish_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE skirmish_options skirmish_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# skirmish_bench(name SOURCES ... DEPS ...): a Google Benchmark executable.
function(skirmish_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE skirmish_options ${ARG_DEPS} benchmark::benchmark)
  # The benchmarks' shared helpers: "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()
