// The scalar path: one row per "vector". The kernel in its plainest form, and
// the only path on targets other than x86.
#include "transforms_from_kernel.hpp"

namespace {

struct ScalarVector {
    double v;
    static constexpr int width = 1;
    static constexpr bool roundsToNearestInAnyMode = false; // rounds as the floating-point mode says
    static constexpr int sumsInFlight = sizeof(void*) == 8 ? 8 : 4;
    static ScalarVector load(const double* p) { return {*p}; }
    static ScalarVector broadcast(double x) { return {x}; }
    static void store(double* p, ScalarVector a) { *p = a.v; }
    static void transpose(ScalarVector*) {}
    using Mask = bool;
    static bool nonFinite(ScalarVector a) { return (bitsOf(a.v) & exponentBits) == exponentBits; }
    static bool any(bool m) { return m; }
};
ScalarVector operator*(ScalarVector a, ScalarVector b) { return {a.v * b.v}; }
ScalarVector operator+(ScalarVector a, ScalarVector b) { return {a.v + b.v}; }
ScalarVector operator-(ScalarVector a, ScalarVector b) { return {a.v - b.v}; }

} // namespace

namespace blockdct {
extern const Transforms scalarTransforms = transformsOf<ScalarVector>();
}
