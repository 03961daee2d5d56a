# Every ctest test carries labels, so that a tier is chosen by label (ctest -L
# and -LE, the test presets, scripts/test.sh quick). Two kinds:
#   - what it tests, by the test's name (the table below): core (the
#     transforms and the whole-array layer), gateways (the plug-ins through
#     the stand-in host, their export and import tables, the MATLAB build
#     path), octave (in octave-cli), package (the Octave package as pkg
#     installs it), python, fuzz;
#   - how this build runs it, for every test of the build (a directory label
#     set by blockdct_build_labels): wine (the Windows builds, and the tests
#     that run them), cross (cross-built, under qemu), sanitizers.
# The quick tier is core and gateways run natively: what a change to the
# code is checked by first.
set(blockdct_label_table
  "^core_|^tiling_tests|^worker_pool" core
  "^gateway_cases|^block_array_gateway_cases|^concurrency_tests|_tables_|^plugin_exports_|^matlab_build_path$" gateways
  "^octave_package$" package
  "^octave_" octave
  "^python_fuzz$" fuzz
  "^python" python
  "_under_wine$|^wine_prefix$" wine
  "^gateway_fuzz$" fuzz)

# blockdct_label_of(NAME OUT): the first label of the table whose pattern
# matches NAME (a test's name, or for discovered GoogleTest tests the
# program's).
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
# directory by its name.
function(blockdct_label_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    blockdct_label_of(${test} label)
    set_property(TEST ${test} APPEND PROPERTY LABELS ${label})
  endforeach()
endfunction()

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
