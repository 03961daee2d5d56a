// The element types the whole-array layer takes, once. The layer converts
// each to double exactly (uint8 and logical go through the byte transform);
// every host entry finds an argument's type here by its own name for it, and
// the tests run every row. A type added here is taken by every host that has
// a name for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The element type of a C++ type (bool: logical).
template <class T>
constexpr ElementType elementTypeOf() {
    if constexpr (std::is_same_v<T, double>) return ElementType::float64;
    else if constexpr (std::is_same_v<T, float>) return ElementType::float32;
    else if constexpr (std::is_same_v<T, std::uint8_t>) return ElementType::uint8;
    else if constexpr (std::is_same_v<T, bool>) return ElementType::logical;
    else if constexpr (std::is_same_v<T, std::int8_t>) return ElementType::int8;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return ElementType::uint16;
    else if constexpr (std::is_same_v<T, std::int16_t>) return ElementType::int16;
    else if constexpr (std::is_same_v<T, std::uint32_t>) return ElementType::uint32;
    else if constexpr (std::is_same_v<T, std::int32_t>) return ElementType::int32;
    else static_assert(sizeof(T) == 0, "no element type of this C++ type");
}

} // namespace blockdct
