// The path table, the floating-point mode and the public functions on targets
// other than x86: the scalar path alone. (The build decides whether the target
// is x86 and compiles this file or x86_target.cpp.)
#include "floating_point_mode.hpp"
#include "path_table.hpp"

#include <cfenv>

namespace blockdct {
namespace {

bool always() { return true; }

const TransformPath paths[] = {{"scalar", always, scalarTransforms}};

#if defined(__aarch64__)
// FPCR: 0 is round to nearest, no flush-to-zero, no default-NaN mode, no
// exception traps.
std::uint64_t readMode() {
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
void writeMode(std::uint64_t fpcr) { asm volatile("msr fpcr, %0" : : "r"(fpcr)); }
constexpr std::uint64_t defaultMode = 0;
#else
// Elsewhere the rounding mode, which standard C++ can reach.
std::uint64_t readMode() { return static_cast<std::uint64_t>(std::fegetround()); }
void writeMode(std::uint64_t round) { std::fesetround(static_cast<int>(round)); }
const std::uint64_t defaultMode = FE_TONEAREST;
#endif

} // namespace

PathTable transformPaths() { return {paths, 1}; }

const TransformPath& dispatchedPath() { return paths[0]; }

SavedFloatingPointMode enterDefaultFloatingPointMode() {
    const std::uint64_t mode = readMode();
    if (mode == defaultMode) return {mode, false};
    writeMode(defaultMode);
    return {mode, true};
}

void restoreFloatingPointMode(std::uint64_t mode) { writeMode(mode); }

} // namespace blockdct

#include "public_functions.inc"
