// The AVX2 path: four rows per __m256d. Built with AVX2 and without FMA.
#include "transforms_from_kernel.hpp"
#include "vector256.hpp"

namespace blockdct {
extern const Transforms avx2Transforms = transformsOf<Vector256>();
}
