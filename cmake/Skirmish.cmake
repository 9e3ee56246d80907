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
# SDL2's and cpp-httplib's flags define these for their users; defining them for every target (both are
# what glibc does anyway on 64-bit Linux) lets the targets share one precompiled header.
target_compile_definitions(skirmish_options INTERFACE _FILE_OFFSET_BITS=64 _REENTRANT)

# Unity build: each target's sources are compiled in batches of sixteen, one compiler run per batch, so the
# headers and templates they share are parsed and instantiated once per batch instead of once per file
# (a clean build takes about half the CPU time). A file's own helpers stay in its anonymous namespace; two
# files of one batch must not give theirs the same name. Off (-DSKIRMISH_UNITY=OFF) compiles file by file.
option(SKIRMISH_UNITY "Compile each target's sources in batches" ON)
if(SKIRMISH_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Included into the batch, a source file looks like a header to GCC, which then warns about its
    # classes holding types of its own anonymous namespace; in a source file that is sound.
    target_compile_options(skirmish_options INTERFACE -Wno-subobject-linkage)
  endif()
endif()

# GCC collects its garbage as it compiles whenever its heap has grown by a third; the game library's batches
# spent up to a fifth of their time collecting. Collecting only past 2 GB saves that for about 15 % more
# memory (the largest batch peaks at 1.3 GB, so two compilers at once still fit a small machine).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(skirmish_options INTERFACE --param=ggc-min-expand=100 --param=ggc-min-heapsize=2097152)
endif()

# LLVM's linker links the debug builds' executables about eight times faster than the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld SKIRMISH_HAVE_LLD)
if(SKIRMISH_HAVE_LLD)
  target_link_options(skirmish_options INTERFACE -fuse-ld=lld)
endif()

# Precompiled headers: the standard library, glm and the engine's core headers, which nearly every
# translation unit of the game and of the tests includes, are parsed once per target (once in all for
# the tests) instead of once per file.
option(SKIRMISH_PCH "Precompile the headers that nearly every game and test file includes" ON)
get_filename_component(SKIRMISH_CORE_HEADERS "${CMAKE_CURRENT_LIST_DIR}/../src/platform/core" ABSOLUTE)
set(SKIRMISH_PCH_HEADERS
    <algorithm> <array> <cmath> <cstdint> <cstdio> <deque> <filesystem> <functional> <map> <memory>
    <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility> <variant> <vector>
    <glm/glm.hpp> <glm/gtc/quaternion.hpp>
    ${SKIRMISH_CORE_HEADERS}/Check.h
    ${SKIRMISH_CORE_HEADERS}/Component.h
    ${SKIRMISH_CORE_HEADERS}/Content.h
    ${SKIRMISH_CORE_HEADERS}/GameObject.h
    ${SKIRMISH_CORE_HEADERS}/Log.h
    ${SKIRMISH_CORE_HEADERS}/Math.h
    ${SKIRMISH_CORE_HEADERS}/Result.h
    ${SKIRMISH_CORE_HEADERS}/Str.h
    ${SKIRMISH_CORE_HEADERS}/World.h)
target_compile_definitions(skirmish_options INTERFACE
  SKIRMISH_VERSION="${PROJECT_VERSION}"
  SKIRMISH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Flags for the tests' own code, not for the libraries they test: the dev preset compiles it unoptimised
# (a quarter less compile time; the tests run about as fast, their work being in the libraries).
set(SKIRMISH_TEST_CXX_FLAGS "" CACHE STRING "Extra compiler flags for the tests' own sources")
separate_arguments(SKIRMISH_TEST_CXX_FLAGS)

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

# skirmish_test(name SOURCES ... DEPS ... [NO_PCH]): a GoogleTest executable registered with ctest.
# NO_PCH for a test compiled with other settings than the rest (the shared precompiled header would not
# fit it).
function(skirmish_test name)
  cmake_parse_arguments(ARG "NO_PCH" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${SKIRMISH_TEST_CXX_FLAGS})
  target_link_libraries(${name} PRIVATE skirmish_options skirmish_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Every test shares the tests' precompiled header (tests/support/pch).
  if(SKIRMISH_PCH AND TARGET skirmish_test_pch AND NOT ARG_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM skirmish_test_pch)
  endif()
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
