# Every ctest test carries labels, so that a tier is chosen by label (ctest -L
# and -LE, the test presets, scripts/test.sh quick). Two kinds:
#   - what it tests: core (the transforms and the whole-array layer),
#     gateways (the plug-ins through the stand-in host, their export and
#     import tables, the MATLAB build path, the help texts' facts), octave
#     (in octave-cli), package (the Octave package as pkg installs it),
#     python, fuzz, install (the installed C++ library in a user's build),
#     reproducible (the files built twice, byte for byte). A GoogleTest
#     program is given its label where it is added (blockdct_test_program);
#     any other test gets it from its name (the table below);
#   - how this build runs it, for every test of the build (a directory label
#     set by blockdct_build_labels): wine (the Windows builds, and the tests
#     that run them), cross (cross-built, under qemu), sanitizers.
# The quick tier is core and gateways run natively: what a change to the
# code is checked by first. A test without a label of the first kind stops
# the configure: blockdct_label_tests() refuses a named test the table does
# not know and GoogleTest programs discovered other than by
# blockdct_test_program, and at the end of the configure every directory's
# tests must have passed through it.
set(blockdct_label_table
  "^core_" core
  "_tables_|^plugin_exports_|^matlab_build_path$|^help_facts$" gateways
  "^octave_package$" package
  "^octave_" octave
  "^python_fuzz$" fuzz
  "^python" python
  "_under_wine$|^wine_prefix$" wine
  "^gateway_fuzz$" fuzz
  "^install_consumer$" install
  "^reproducible_" reproducible)

# blockdct_test_program(TARGET LABEL [PREFIX prefix] [FILTER pattern]
#                       [PROPERTIES name value...]): the tests of the
# GoogleTest program TARGET, labelled LABEL (with the test properties given):
# discovered one ctest test per GoogleTest test (their names prefixed by
# PREFIX, only those matching FILTER), or, cross-built for Windows, the whole
# program as one test named PREFIX TARGET: one start of wine, not one per
# test. A property's value is one word here: a list is set after the call.
function(blockdct_test_program target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "PREFIX;FILTER" "PROPERTIES")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    add_test(NAME ${arg_PREFIX}${target} COMMAND ${target})
    set_tests_properties(${arg_PREFIX}${target} PROPERTIES LABELS ${label} ${arg_PROPERTIES})
    return()
  endif()
  set(options)
  if(arg_PREFIX)
    list(APPEND options TEST_PREFIX ${arg_PREFIX})
  endif()
  if(arg_FILTER)
    list(APPEND options TEST_FILTER ${arg_FILTER})
  endif()
  gtest_discover_tests(${target} ${options} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} ${arg_PROPERTIES})
  # The file through which ctest adds what it discovers: labelled.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(GET includes -1 added)
  set_property(GLOBAL APPEND PROPERTY blockdct_labelled_discoveries ${added})
endfunction()

# blockdct_label_of(NAME OUT): the first label of the table whose pattern
# matches NAME, a test's name.
function(blockdct_label_of name out)
  set(table ${blockdct_label_table})
  while(table)
    list(POP_FRONT table pattern label)
    if(name MATCHES "${pattern}")
      set(${out} ${label} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  message(FATAL_ERROR "blockdct: no label for the test ${name}: add it to cmake/TestLabels.cmake")
endfunction()

# blockdct_label_tests(): labels every test added so far in the calling
# directory that has no label yet by its name, and refuses GoogleTest
# programs discovered there without one (not through blockdct_test_program).
function(blockdct_label_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      blockdct_label_of(${test} label)
      set_property(TEST ${test} APPEND PROPERTY LABELS ${label})
    endif()
  endforeach()
  get_property(discoveries DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  get_property(labelled GLOBAL PROPERTY blockdct_labelled_discoveries)
  foreach(discovery ${discoveries})
    if(NOT discovery IN_LIST labelled)
      message(FATAL_ERROR "blockdct: tests discovered without a label (${discovery}): "
                          "add the program with blockdct_test_program")
    endif()
  endforeach()
  list(LENGTH tests checked)
  list(LENGTH discoveries discovered)
  set_property(DIRECTORY PROPERTY blockdct_labels_checked ${checked} ${discovered})
endfunction()

# At the end of the configure: every directory's tests and discoveries went
# through blockdct_label_tests, after the last of them was added.
function(blockdct_check_labelled dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(discoveries DIRECTORY ${dir} PROPERTY TEST_INCLUDE_FILES)
  list(LENGTH tests count)
  list(LENGTH discoveries discovered)
  get_property(checked DIRECTORY ${dir} PROPERTY blockdct_labels_checked)
  if((count OR discovered) AND NOT "${checked}" STREQUAL "${count};${discovered}")
    message(FATAL_ERROR "blockdct: tests in ${dir} added after its last blockdct_label_tests() or without one: "
                        "call it at the end of that directory's CMakeLists.txt")
  endif()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    blockdct_check_labelled(${subdirectory})
  endforeach()
endfunction()
cmake_language(DEFER CALL blockdct_check_labelled ${PROJECT_SOURCE_DIR})

# blockdct_build_labels(): the labels of how this build runs its tests, on
# every test of the build (called in the top directory).
function(blockdct_build_labels)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set_property(DIRECTORY APPEND PROPERTY LABELS sanitizers)
  endif()
  if(CMAKE_CROSSCOMPILING)
    set_property(DIRECTORY APPEND PROPERTY LABELS cross)
    if(WIN32)
      set_property(DIRECTORY APPEND PROPERTY LABELS wine)
    endif()
  endif()
endfunction()
