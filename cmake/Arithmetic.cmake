# The transforms' results are fixed to the last bit only if every product and
# sum is rounded to double exactly as written. Compilers break that in three
# ways, each shut off here for the target and, through PUBLIC, for everything
# that links it:
#   - contracting a*b+c into one fused multiply-add (GCC does it by default on
#     aarch64 and whenever FMA is enabled; Clang within expressions);
#   - reassociating sums under fast-math;
#   - evaluating in x87 80-bit registers on 32-bit x86.
function(blockdct_hold_arithmetic target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PUBLIC -ffp-contract=off -fno-fast-math -fno-associative-math)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")
      target_compile_options(${target} PUBLIC -msse2 -mfpmath=sse)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PUBLIC /fp:precise)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_compile_options(${target} PUBLIC /arch:SSE2)
    endif()
  else()
    message(WARNING "blockdct: unknown compiler ${CMAKE_CXX_COMPILER_ID}; make sure it neither contracts "
                    "multiply-add, reassociates, nor evaluates wider than double")
  endif()
endfunction()
