# blockdct_bench_mex(name): a benchmark's MEX file <name>.mex, from <name>.cpp
# of the calling folder, for Octave, beside the others in bench/octave of the
# build tree, exporting only the gateway as the plug-ins do.
function(blockdct_bench_mex name)
  add_library(${name} MODULE ${name}.cpp)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX .mex
                                           LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/octave)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/gateways)
  target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/gateways/exports.map)
  target_link_libraries(${name} PRIVATE Octave::mex)
endfunction()
