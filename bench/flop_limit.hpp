// The arithmetic of one block with nothing else: as many AVX2 multiplications
// and additions as a transform performs, in independent chains.
#pragma once

// Reads 16 doubles of input, writes 60 of output.
void flopLimitBlock(const double* input, double* output);
