// The arithmetic of one block with nothing else, for each vector width: as
// many multiplications (1,024) and additions (896) as a transform performs,
// 1, 2, 4 or 8 lanes to an instruction, in independent chains: 7 of each kind
// where there are 16 vector registers (the other two hold the step's factor
// and term), 15 of each for AVX-512's 32. Each chain multiplies or adds, step
// after step; with 7 of a kind in flight, more than any CPU's pipes times
// their latency (Zen: two multiply and two add pipes of 3 cycles or less;
// Intel's cores: two of 4), the kernel runs at the pipes' throughput, which a
// transform with the same arithmetic cannot beat. An empty asm after every
// step pins the interleaving: left alone, the compiler runs chains one after
// another, at their latency. Factors and terms are memory operands, as the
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
