# Makes the Octave package blockdct-<version>.tar.gz in Octave's package
# layout: DESCRIPTION, INDEX, COPYING, src/ with the core, the gateways and
# a Makefile, inst/ with the help files. Run by the build (package/CMakeLists.txt):
#   cmake -DSOURCE=<repository> -DHELP=<configured help files> -DOUT=<dir> -DPROJECT_VERSION=<v>
#         -DPLUGINS=<name,name...> -P make_package.cmake
string(REPLACE "," ";" PLUGINS "${PLUGINS}")
set(stage ${OUT}/blockdct)
file(REMOVE_RECURSE ${stage})
string(TIMESTAMP date "%Y-%m-%d" UTC)
string(REPLACE ";" " " plugins "${PLUGINS}")
string(REPLACE ";" "\n " index_names " ${PLUGINS}")
configure_file(${SOURCE}/package/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
configure_file(${SOURCE}/package/INDEX.in ${stage}/INDEX @ONLY)
configure_file(${SOURCE}/package/Makefile.in ${stage}/src/Makefile @ONLY)
file(COPY ${SOURCE}/COPYING DESTINATION ${stage})
file(GLOB core ${SOURCE}/core/*.cpp ${SOURCE}/core/*.hpp ${SOURCE}/core/*.inc ${SOURCE}/core/sources.txt)
file(COPY ${core} DESTINATION ${stage}/src/core)
file(GLOB core_include ${SOURCE}/core/include/*.hpp)
file(COPY ${core_include} DESTINATION ${stage}/src/core/include)
file(GLOB tiling ${SOURCE}/tiling/*.cpp ${SOURCE}/tiling/*.hpp)
file(COPY ${tiling} DESTINATION ${stage}/src/tiling)
file(COPY ${SOURCE}/gateways/gateway.hpp ${SOURCE}/gateways/mex_export.hpp ${SOURCE}/gateways/block_array_gateway.hpp
          ${SOURCE}/gateways/block_array_rules.hpp DESTINATION ${stage}/src/gateways)
foreach(name ${PLUGINS})
  file(COPY ${SOURCE}/gateways/${name}.cpp DESTINATION ${stage}/src/gateways)
  file(COPY ${HELP}/${name}.m DESTINATION ${stage}/inst)
endforeach()
set(tarball ${OUT}/blockdct-${PROJECT_VERSION}.tar.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${tarball} blockdct WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not make ${tarball}")
endif()
