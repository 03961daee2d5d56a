// The arithmetic of one block with nothing else, for each vector width: as
// many multiplications (1,024) and additions (896) as a transform performs,
// 1, 2, 4 or 8 lanes to an instruction. Each step multiplies every
// chain's sum by its factor and adds its term to the sum: the additions form the
// chains, as a transform's sums do, and the products depend on no other
// product, as a transform's do (chained products, 7 to a width, ran at their
// latency on fifth-generation Zen, where the AVX2 path beat them). 7 chains
// where there are 16 vector registers (with 7 products and the step's factor
// and term), 15 for AVX-512's 32: more than any CPU's add pipes times their
// latency (Zen: two add pipes of 3 cycles or less; Intel's cores: two of 4),
// so the kernel runs at the pipes' throughput, which a transform with the
// same arithmetic cannot beat. An empty asm after every step pins the
// interleaving: left alone, the compiler runs chains one after
// another, at their latency. Factors and terms are loaded each step, as the
// transforms' weights are; the chains stay finite and normal. It stores no
// more than a transform does, one block of 64 doubles: with every chain
// stored, the paths beat their "limit" on fifth-generation Zen. bench/run.sh
// checks the instruction counts in the binary.
//
// Each reads input[0..15] (any finite values) and writes at most 64 doubles
// of its chains to output; the other chains stay live through their pins.
#pragma once

void flopLimit64(const double* input, double* output);  // scalar SSE2
void flopLimit128(const double* input, double* output); // SSE2
void flopLimit256(const double* input, double* output); // AVX, without FMA
#if BLOCKDCT_FLOP_LIMIT_512
void flopLimit512(const double* input, double* output); // AVX-512F, without FMA
#endif
