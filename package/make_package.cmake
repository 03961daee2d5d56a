# Makes the Octave package blockdct-<version>.tar.gz in Octave's package
# layout: DESCRIPTION, INDEX, LICENSE (also as COPYING), src/ with the core,
# the gateways and a Makefile, inst/ with the help files. Run by the build (package/CMakeLists.txt):
#   cmake -DSOURCE=<repository> -DHELP=<configured help files> -DOUT=<dir> -DPROJECT_VERSION=<v>
#         -DPLUGINS=<name,name...> -P make_package.cmake
string(REPLACE "," ";" PLUGINS "${PLUGINS}")
set(stage ${OUT}/blockdct)
file(REMOVE_RECURSE ${stage})
# The same tarball, byte for byte, from the same source wherever and whenever
# it is made: the source's date in DESCRIPTION and as every member's time,
# members in name order, owned by 0/0 with modes that do not depend on the
# umask of whoever checked the tree out, and no name or time in the gzip header.
include(${SOURCE}/cmake/SourceDate.cmake)
blockdct_source_date(${SOURCE} epoch)
if(epoch STREQUAL "")
  message(WARNING "blockdct: no SOURCE_DATE_EPOCH and no git commit in ${SOURCE}: the package takes today's date")
  string(TIMESTAMP epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP date "%Y-%m-%d" UTC)
string(REPLACE ";" " " plugins "${PLUGINS}")
string(REPLACE ";" "\n " index_names " ${PLUGINS}")
configure_file(${SOURCE}/package/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
configure_file(${SOURCE}/package/INDEX.in ${stage}/INDEX @ONLY)
configure_file(${SOURCE}/package/Makefile.in ${stage}/src/Makefile @ONLY)
# The licence under its own name, and as COPYING, which pkg install requires.
file(COPY ${SOURCE}/LICENSE DESTINATION ${stage})
configure_file(${SOURCE}/LICENSE ${stage}/COPYING COPYONLY)
file(GLOB core ${SOURCE}/core/*.cpp ${SOURCE}/core/*.hpp ${SOURCE}/core/*.inc ${SOURCE}/core/sources.txt)
file(COPY ${core} DESTINATION ${stage}/src/core)
file(GLOB core_include ${SOURCE}/core/include/*.hpp)
file(COPY ${core_include} DESTINATION ${stage}/src/core/include)
file(GLOB tiling ${SOURCE}/tiling/*.cpp ${SOURCE}/tiling/*.hpp)
file(COPY ${tiling} DESTINATION ${stage}/src/tiling)
file(COPY ${SOURCE}/gateways/one_block_gateway.hpp ${SOURCE}/gateways/mex_error.hpp ${SOURCE}/gateways/mex_export.hpp
          ${SOURCE}/gateways/block_array_gateway.hpp ${SOURCE}/gateways/block_array_rules.hpp
     DESTINATION ${stage}/src/gateways)
foreach(name ${PLUGINS})
  file(COPY ${SOURCE}/gateways/${name}.cpp DESTINATION ${stage}/src/gateways)
  file(COPY ${HELP}/${name}.m DESTINATION ${stage}/inst)
endforeach()
set(tarball ${OUT}/blockdct-${PROJECT_VERSION}.tar.gz)
execute_process(COMMAND tar --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
                        --mode=u=rwX,go=rX --format=gnu -cf - blockdct
                COMMAND gzip -n -9
                OUTPUT_FILE ${tarball} WORKING_DIRECTORY ${OUT} RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "could not make ${tarball}")
endif()
