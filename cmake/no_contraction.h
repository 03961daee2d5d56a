/* Forced into every file of an MSVC build (/FI): Visual C++ before Visual
 * Studio 2022 contracts a*b+c into fused multiply-add by default, /fp:precise
 * included, wherever the instruction set has it (/arch:AVX2). */
#if defined(_MSC_VER) && !defined(__clang__)
#pragma fp_contract(off)
#endif
