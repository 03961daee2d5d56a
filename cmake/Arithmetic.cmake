# The transforms' results are fixed to the last bit only if every product and
# sum is rounded to double exactly as written. Compilers break that in three
# ways: contracting a*b+c into one fused multiply-add (GCC does it by default
# on aarch64, riscv64, ppc64le, s390x and whenever FMA is enabled; Clang
# within expressions; the core's sources also say so by pragma where the
# compiler has one); reassociating sums under fast-math; evaluating in x87
# 80-bit registers on 32-bit x86. core/sources.txt holds the options that
# shut each off, with every other option of the core's sources, for this
# build and for the Octave package's and build_plugins.m's.

# What core/sources.txt calls this build's target and compiler.
function(blockdct_build_kinds targets compilers)
  set(t any)
  if(BLOCKDCT_TARGET_X86)
    list(APPEND t x86)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      list(APPEND t x86-32)
      if(WIN32)
        list(APPEND t win32)
      endif()
    endif()
  else()
    list(APPEND t other)
  endif()
  set(c any)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND c gnu gcc)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND c gnu clang)
  elseif(MSVC)
    list(APPEND c msvc)
  endif()
  set(${targets} ${t} PARENT_SCOPE)
  set(${compilers} ${c} PARENT_SCOPE)
endfunction()

# blockdct_table_options(FILE OUT): the options of the rules of
# core/sources.txt for FILE (a source's name, or *) that hold for this
# build, in the table's order. OUT_BUILT is set to whether a rule names FILE
# for this target at all.
function(blockdct_table_options file out)
  blockdct_build_kinds(targets compilers)
  set(table ${PROJECT_SOURCE_DIR}/core/sources.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} rules REGEX "^[^# \t]")
  set(options)
  set(built OFF)
  foreach(rule ${rules})
    string(REGEX REPLACE "[ \t]+" ";" fields "${rule}")
    list(POP_FRONT fields rule_file rule_target rule_compiler)
    if(rule_file STREQUAL file AND rule_target IN_LIST targets)
      set(built ON)
      if(rule_compiler IN_LIST compilers)
        list(APPEND options ${fields})
      endif()
    endif()
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
  set(${out}_BUILT ${built} PARENT_SCOPE)
endfunction()

# blockdct_hold_arithmetic(TARGET): the table's options for every file, on
# TARGET's own sources (PRIVATE: its consumers keep their flags; the core's
# header holds no arithmetic).
function(blockdct_hold_arithmetic target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT MSVC)
    message(WARNING "blockdct: unknown compiler ${CMAKE_CXX_COMPILER_ID}; make sure it neither contracts "
                    "multiply-add, reassociates, nor evaluates wider than double")
  endif()
  blockdct_table_options(* options)
  target_compile_options(${target} PRIVATE ${options})
endfunction()

# Doubles in SSE2 registers rather than x87 ones on 32-bit x86, for the core
# and for any target that does double arithmetic of its own and expects it
# rounded as written (the tests).
function(blockdct_sse2_doubles target)
  if(BLOCKDCT_TARGET_X86 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    elseif(MSVC)
      target_compile_options(${target} PRIVATE /arch:SSE2)
    endif()
  endif()
endfunction()

# The evaluation paths' sources: their loops have constant bounds and must be
# unrolled completely, so that the transforms compile to straight-line code
# with constant coefficients. The sources ask for it (#pragma GCC unroll); an
# unoptimised build would not do it, so these files are optimised in every
# build type.
function(blockdct_straight_line)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
                 $<$<OR:$<CONFIG:Debug>,$<CONFIG:MinSizeRel>,$<CONFIG:>>:-O2>)
  endif()
endfunction()
