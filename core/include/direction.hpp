// Which way a transform goes: forward, Y = C*X*C', or inverse, X = C'*Y*C.
// The one type for it, in the core, the whole-array layer and the bindings.
#pragma once

namespace blockdct {

enum class Direction { forward, inverse };

} // namespace blockdct
