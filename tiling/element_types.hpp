// The element types the whole-array layer takes, once. The layer converts
// each to double exactly (uint8 and logical go through the byte transform);
// every host entry finds an argument's type here by its own name for it, and
// the tests run every row, and every choice of C++ type by element type is
// withElementType's. A type added here is taken by every host that has a
// name for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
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

// What withElementType hands its function: an element type as a constant,
// and Value, the C++ type of one element (logical: bool). float16 has no C++
// type here: its Value is the 16-bit pattern in a struct, which no
// arithmetic takes by mistake for the number.
struct Float16Bits {
    std::uint16_t bits;
};
template <ElementType t, class T>
struct ElementTag {
    static constexpr ElementType type = t;
    using Value = T;
    static_assert(namesOf(t).bytes == sizeof(T), "elementTypes gives this type another size");
};

// The one choice of C++ type by element type: calls f(ElementTag<type, ...>())
// and returns what it returns. Without a default, a type missing here is a
// compile error in GCC and Clang (-Wswitch, made an error for this switch).
// Always inlined: the layer's shortest calls (one block from Python) run
// through it, and kept out of line it made them slower.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
#endif
template <class F>
#if defined(_MSC_VER) && !defined(__clang__)
__forceinline
#else
inline __attribute__((always_inline))
#endif
decltype(auto) withElementType(ElementType type, F&& f) {
    switch (type) {
    case ElementType::float64: return f(ElementTag<ElementType::float64, double>());
    case ElementType::float32: return f(ElementTag<ElementType::float32, float>());
    case ElementType::float16: return f(ElementTag<ElementType::float16, Float16Bits>());
    case ElementType::logical: return f(ElementTag<ElementType::logical, bool>());
    case ElementType::uint8: return f(ElementTag<ElementType::uint8, std::uint8_t>());
    case ElementType::int8: return f(ElementTag<ElementType::int8, std::int8_t>());
    case ElementType::uint16: return f(ElementTag<ElementType::uint16, std::uint16_t>());
    case ElementType::int16: return f(ElementTag<ElementType::int16, std::int16_t>());
    case ElementType::uint32: return f(ElementTag<ElementType::uint32, std::uint32_t>());
    case ElementType::int32: return f(ElementTag<ElementType::int32, std::int32_t>());
    }
    throw std::invalid_argument("blockdct: unknown element type");
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace blockdct
