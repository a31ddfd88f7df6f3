# Shared build helpers: warning flags, one function to add a library and one to add a test.

function(brenit_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast)
  if(BRENIT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# brenit_add_library(<name> SOURCES ... [LIBS ...])
# A static library whose headers are included from the project root ("core/db/query.h").
function(brenit_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  brenit_warnings(${name})
endfunction()

# brenit_add_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest program linked with the shared test main; every test case is registered with ctest.
function(brenit_add_test name)
  if(NOT BRENIT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE testsupport ${ARG_LIBS})
  brenit_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
