# Shared build helpers: warning flags, one function to add a library and one to add a test.
# Sources are listed by folder (GLOB with CONFIGURE_DEPENDS picks up new files at the next build).

function(brenit_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast)
  if(BRENIT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 reports memcpy overlaps inside its own std::string concatenation that cannot
    # happen (a known false positive of that release): kept as a warning, not an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()

# brenit_sources(<out-var> <folder>...): the .cpp files directly inside the folders, with their
# headers (so that moc sees every Q_OBJECT class, also one added after the first build).
function(brenit_sources out)
  set(files)
  foreach(folder IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(found)
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
      list(APPEND files ${found} ${headers})
    endif()
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# brenit_add_library(<name> FOLDERS ... | SOURCES ... [EXCLUDE <file>...] [LIBS ...])
# A static library whose headers are included from the project root ("core/db/query.h").
# EXCLUDE names files of the FOLDERS (relative to this folder) that another library builds.
function(brenit_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;FOLDERS;EXCLUDE;LIBS" ${ARGN})
  brenit_sources(found ${ARG_FOLDERS})
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM found ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES} ${found})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  brenit_warnings(${name})
endfunction()

# brenit_add_test(<name> FOLDERS ... | SOURCES ... [LIBS ...])
# A GoogleTest program linked with the shared test main; every test case is registered with ctest.
function(brenit_add_test name)
  if(NOT BRENIT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;FOLDERS;LIBS" ${ARGN})
  brenit_sources(found ${ARG_FOLDERS})
  add_executable(${name} ${ARG_SOURCES} ${found})
  target_link_libraries(${name} PRIVATE testsupport ${ARG_LIBS})
  # Linked at a fixed address: ctest starts the program once per test case, and a
  # position-independent executable has every pointer in its data relocated at each start
  # (millions of them under the sanitizers, whose checks each carry static data). The code
  # stays position independent (-fPIC), as Qt's headers require.
  target_link_options(${name} PRIVATE -no-pie)
  # Compiled in batches (one translation unit of a few test files each): a test file's includes
  # take most of its compile time, and a batch parses them once. The batches stay small enough
  # for the programs to build side by side. So the files of one program share one namespace
  # scope: a name one file defines for itself must not be defined by another (give it a name
  # that says what it is, or move a shared one into a header).
  if(BRENIT_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRENIT_TEST_UNITY_BATCH_SIZE})
  endif()
  brenit_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# brenit_add_subsystem(<name> [FOLDERS ...] [LIBS ...] [UI_LIBS ...])
# The usual shape of a subsystem folder: its logic library <name> from "." and the given
# FOLDERS, its widgets library <name>_ui from ui/, and its test program <name>_tests from
# tests/ (each only when the folder has sources). Both libraries are linked into the program.
function(brenit_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS;UI_LIBS" ${ARGN})
  brenit_add_library(${name} FOLDERS . ${ARG_FOLDERS} LIBS core ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY BRENIT_APP_LIBS ${name})
  set(test_libs ${name})
  brenit_sources(ui_sources ui)
  if(ui_sources)
    brenit_add_library(${name}_ui FOLDERS ui LIBS ${name} core_ui ${ARG_UI_LIBS})
    set_property(GLOBAL APPEND PROPERTY BRENIT_APP_LIBS ${name}_ui)
    list(APPEND test_libs ${name}_ui)
  endif()
  brenit_sources(test_sources tests)
  if(test_sources)
    brenit_add_test(${name}_tests FOLDERS tests LIBS ${test_libs})
  endif()
endfunction()
