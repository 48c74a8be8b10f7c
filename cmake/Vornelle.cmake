# Build helpers shared by every folder.
#
# vornelle_component(<target> [DEPS <libs...>] [TEST_DEPS <libs...>])
#   One static library per folder from every *.cc in it, except tests (*_test.cc),
#   fuzz targets (*_fuzzer.cc) and benchmarks (*_benchmark.cc). The folder's *_test.cc
#   files form <target>_unittests, registered with ctest test by test. A folder whose tests
#   must own main() (for example to re-execute themselves as child processes) has a
#   test_main.cc; the others get GoogleTest's main. Helpers shared by the tests of several
#   folders live in a test/ subfolder that is a component of its own (<target>_test_support),
#   added with vornelle_test_support_subdirectory(). NODE_TEST_MAIN gives the tests the shared
#   main of tests that need Node (common/test/node_test_main.cc) instead.

set(VORNELLE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(VORNELLE_WERROR)
  list(APPEND VORNELLE_WARNINGS -Werror)
endif()

if(VORNELLE_SANITIZE)
  # vptr checks are off everywhere, not only where Node's headers are included: libnode is
  # built without RTTI, and a template such as std::shared_ptr's control block is instantiated
  # in many objects; the linker keeps one copy, which may carry the check and then reject the
  # control blocks Node hands out. The fuzz build below does the same.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # libnode is not instrumented; its process-lifetime allocations are not our leaks.
  set(VORNELLE_TEST_ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
else()
  set(VORNELLE_TEST_ENVIRONMENT "")
endif()

if(VORNELLE_TSAN)
  # For the engine's threads and IPC: libnode and libuv are not instrumented, so races reported
  # inside them (or through them) are not ours to read; the engine's tests are the target.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  list(APPEND VORNELLE_TEST_ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()

if(VORNELLE_FUZZ)
  # Everything a fuzz target links is instrumented for coverage.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Release executables keep only the code and data something reaches: fewer of their pages
# are mapped in at start.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VORNELLE_SANITIZE AND NOT VORNELLE_TSAN
   AND NOT VORNELLE_FUZZ)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  # lld can place chosen functions first (app/exe places the ones a start
  # runs); without it the executable links as before, in the default order.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" VORNELLE_HAVE_LLD)
  set(VORNELLE_PLACE_STARTUP_CODE ${VORNELLE_HAVE_LLD})
  # Packed relative relocations for that link, when the C library's loader
  # applies them (glibc 2.36 on).
  if(VORNELLE_HAVE_LLD)
    include(CheckCXXSourceCompiles)
    check_cxx_source_compiles([[
#include <features.h>
#if !defined(__GLIBC__) || !__GLIBC_PREREQ(2, 36)
#error the loader does not apply packed relative relocations
#endif
int main() { return 0; }]] VORNELLE_LOADER_APPLIES_RELR)
    if(VORNELLE_LOADER_APPLIES_RELR)
      check_linker_flag(CXX "-fuse-ld=lld;-Wl,--pack-dyn-relocs=relr"
                        VORNELLE_PACK_RELATIVE_RELOCATIONS)
    endif()
  endif()
endif()

include(GoogleTest)

function(vornelle_component target)
  cmake_parse_arguments(ARG "NODE_TEST_MAIN" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzzer|_benchmark|/test_main|_test_main)\\.cc$")
  if(NOT sources)
    # A folder whose first files have not been written yet; globbing picks them up later.
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${VORNELLE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})

  if(NOT VORNELLE_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(NOT tests)
    return()
  endif()
  set(test_target ${target}_unittests)
  add_executable(${test_target} ${tests})
  target_compile_options(${test_target} PRIVATE ${VORNELLE_WARNINGS})
  target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gmock)
  if(ARG_NODE_TEST_MAIN)
    target_sources(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/common/test/node_test_main.cc)
    target_link_libraries(${test_target} PRIVATE vornelle_common_test_support GTest::gtest)
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test_main.cc)
    target_sources(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/test_main.cc)
    target_link_libraries(${test_target} PRIVATE GTest::gtest)
  else()
    target_link_libraries(${test_target} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${test_target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "${VORNELLE_TEST_ENVIRONMENT}")
endfunction()

# Adds the folder's test/ subfolder (shared test helpers) when tests or benchmarks are built.
macro(vornelle_test_support_subdirectory)
  if((VORNELLE_TESTS OR VORNELLE_BENCH) AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test/CMakeLists.txt)
    add_subdirectory(test)
  endif()
endmacro()
