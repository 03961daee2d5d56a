// The AVX path, for CPUs with AVX but not AVX2: the AVX2 path's code, built
// with AVX alone.
#include "transforms_from_kernel.hpp"
#include "vector256.hpp"

namespace blockdct {
extern const Transforms avxTransforms = transformsOf<Vector256>();
}
