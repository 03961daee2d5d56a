// The arithmetic of one block with nothing else, for each vector width: as
// many multiplications (1,024) and additions (896) as a transform performs,
// 1, 2, 4 or 8 lanes to an instruction, in independent chains: 14 where there
// are 16 vector registers (the other two hold the step's factor and term), 28
// of the 32 for AVX-512. Each chain multiplies and then adds, step after step;
// with 14 in flight, more than any CPU's pipes times their latency (Zen: two
// multiply and two add pipes of 3 cycles or less; Intel's cores: two of 4),
// the kernel runs at the pipes' throughput, which a transform with the same
// arithmetic cannot beat. An
// empty asm after every step pins the interleaving: left alone, the compiler
// runs chains one after another, at their latency. Factors and terms are
// memory operands, as the transforms' weights are; the chains stay finite and
// normal. bench/run.sh checks the instruction counts in the binary.
//
// Each reads input[0..15] (any finite values) and writes its chains to output
// (at most 28 * 8 doubles).
#pragma once

void flopLimit64(const double* input, double* output);  // scalar SSE2
void flopLimit128(const double* input, double* output); // SSE2
void flopLimit256(const double* input, double* output); // AVX, without FMA
#if BLOCKDCT_FLOP_LIMIT_512
void flopLimit512(const double* input, double* output); // AVX-512F, without FMA
#endif
