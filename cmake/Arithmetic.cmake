# The transforms' results are fixed to the last bit only if every product and
# sum is rounded to double exactly as written. Compilers break that in three
# ways, each shut off here for the core's own sources (PRIVATE: consumers keep
# their flags; the core's header holds no arithmetic):
#   - contracting a*b+c into one fused multiply-add (GCC does it by default on
#     aarch64, riscv64, ppc64le, s390x and whenever FMA is enabled; Clang
#     within expressions; the core's sources also say so by pragma where the
#     compiler has one);
#   - reassociating sums under fast-math;
#   - evaluating in x87 80-bit registers on 32-bit x86.
function(blockdct_hold_arithmetic target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math -fno-associative-math)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /fp:precise)
  else()
    message(WARNING "blockdct: unknown compiler ${CMAKE_CXX_COMPILER_ID}; make sure it neither contracts "
                    "multiply-add, reassociates, nor evaluates wider than double")
  endif()
  blockdct_sse2_doubles(${target})
endfunction()

# Doubles in SSE2 registers rather than x87 ones on 32-bit x86, for the core
# and for any target that does double arithmetic of its own and expects it
# rounded as written (the tests).
function(blockdct_sse2_doubles target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")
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
