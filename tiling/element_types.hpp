// The element types the whole-array layer takes, once. The layer converts
// each to double exactly (uint8 and logical go through the byte transform);
// every host entry finds an argument's type here by its own name for it, and
// the tests run every row. A type added here is taken by every host that has
// a name for it.
#pragma once

#include <cstddef>

namespace blockdct {

// float16: IEEE binary16 elements, given as their 16-bit patterns.
enum class ElementType { float64, float32, uint8, logical, int8, uint16, int16, uint32, int32, float16 };

struct ElementTypeNames {
    ElementType type;
    unsigned char bytes;
    const char* hostClass;  // MATLAB's and Octave's class name; null where they have none
    char numpyKind;         // numpy's dtype.kind: 'f', 'b', 'u' or 'i'
    const char* numpyName;
};

// At namespace scope, not a function-local static: in a GCC build that is a
// GNU-unique symbol, which keeps a plug-in loaded after its host unloads it.
constexpr ElementTypeNames elementTypes[] = {
    {ElementType::float64, 8, "double", 'f', "float64"}, {ElementType::float32, 4, "single", 'f', "float32"},
    {ElementType::float16, 2, nullptr, 'f', "float16"},  {ElementType::logical, 1, "logical", 'b', "bool"},
    {ElementType::uint8, 1, "uint8", 'u', "uint8"},      {ElementType::int8, 1, "int8", 'i', "int8"},
    {ElementType::uint16, 2, "uint16", 'u', "uint16"},   {ElementType::int16, 2, "int16", 'i', "int16"},
    {ElementType::uint32, 4, "uint32", 'u', "uint32"},   {ElementType::int32, 4, "int32", 'i', "int32"},
};

constexpr const ElementTypeNames& namesOf(ElementType type) {
    std::size_t i = 0;
    while (elementTypes[i].type != type) ++i;
    return elementTypes[i];
}

} // namespace blockdct
