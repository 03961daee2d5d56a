# Finds GNU Octave's MEX interface through mkoctfile, which knows Octave's own
# flags, and octave-cli to run it.
#
#   Octave::mex        imported target: Octave's mex.h and the libraries a MEX
#                      file links, as `mkoctfile --mex` uses them
#   Octave_CLI         the octave-cli program
#   Octave_FOUND, Octave_VERSION
find_program(Octave_MKOCTFILE mkoctfile)
find_program(Octave_CLI octave-cli)

if(Octave_MKOCTFILE)
  foreach(var INCFLAGS OCTLIBDIR OCTAVE_LIBS)
    execute_process(COMMAND ${Octave_MKOCTFILE} -p ${var} OUTPUT_VARIABLE value
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(octave_${var} "${value}")
  endforeach()
  execute_process(COMMAND ${Octave_MKOCTFILE} --version OUTPUT_VARIABLE version ERROR_VARIABLE version)
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" Octave_VERSION "${version}")
  list(TRANSFORM octave_INCFLAGS REPLACE "^-I" "")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Octave REQUIRED_VARS Octave_MKOCTFILE Octave_CLI octave_OCTLIBDIR
                                  VERSION_VAR Octave_VERSION)

if(Octave_FOUND AND NOT TARGET Octave::mex)
  add_library(Octave::mex INTERFACE IMPORTED)
  set_target_properties(Octave::mex PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${octave_INCFLAGS}"
    INTERFACE_LINK_DIRECTORIES "${octave_OCTLIBDIR}"
    INTERFACE_LINK_LIBRARIES "${octave_OCTAVE_LIBS}"
    # A MEX file's own symbols bind inside it, not to a same-named one in Octave.
    INTERFACE_LINK_OPTIONS "-Wl,-Bsymbolic")
endif()
