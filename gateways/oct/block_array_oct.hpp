// The Octave oct-file definition behind cosfwd_blocks and cosinv_blocks: the
// same rules as the MEX form, through Octave's own C++ interface, whose
// results return to the caller without the copy a MEX output costs there.
#pragma once

#include "block_array_rules.hpp"

#include <octave/oct.h>

#include <memory>
#include <string>
#include <vector>

inline std::vector<octave_idx_type> sizesOf(const dim_vector& dims) {
    std::vector<octave_idx_type> sizes(dims.ndims());
    for (int i = 0; i < dims.ndims(); ++i) sizes[i] = dims(i);
    return sizes;
}

// The data of an accepted array, read in place: each accessor returns an
// array sharing X's storage.
inline octave_value blockArrayResult(const octave_value& x, blockdct::ElementType type, NDArray& result,
                                     blockdct::Direction direction, unsigned threads) {
    using blockdct::ElementType;
    const std::vector<octave_idx_type> sizes = sizesOf(x.dims());
    const blockdct::BlockArray shape = blockArrayOf(sizes.data(), sizes.size());
    double* out = result.fortran_vec();
    auto run = [&](const void* data, ElementType as) { blockdct::transformBlocks(direction, data, as, out, shape, threads); };
    switch (type) {
    case ElementType::float64: { const NDArray a = x.array_value(); run(a.data(), type); break; }
    case ElementType::float32: { const FloatNDArray a = x.float_array_value(); run(a.data(), type); break; }
    case ElementType::logical: { const boolNDArray a = x.bool_array_value(); run(a.data(), type); break; }
    case ElementType::uint8: { const uint8NDArray a = x.uint8_array_value(); run(a.data(), type); break; }
    case ElementType::int8: { const int8NDArray a = x.int8_array_value(); run(a.data(), type); break; }
    case ElementType::uint16: { const uint16NDArray a = x.uint16_array_value(); run(a.data(), type); break; }
    case ElementType::int16: { const int16NDArray a = x.int16_array_value(); run(a.data(), type); break; }
    case ElementType::uint32: { const uint32NDArray a = x.uint32_array_value(); run(a.data(), type); break; }
    case ElementType::int32: { const int32NDArray a = x.int32_array_value(); run(a.data(), type); break; }
    }
    return result;
}

inline Refusal refusalOfArguments(const octave_value_list& args) {
    if (args.length() < 1) return refusalOfNoInput();
    const octave_value& x = args(0);
    const ArgumentClass c = classNamed(x.class_name().c_str());
    const bool elements = c.kind == ArgumentClass::elements;
    if (Refusal r = refusalOfArray(c, elements && x.iscomplex(), elements && x.issparse())) return r;
    const std::vector<octave_idx_type> sizes = sizesOf(x.dims());
    if (Refusal r = refusalOfSize(sizes.data(), sizes.size())) return r;
    if (args.length() < 2) return Refusal();
    const octave_value& t = args(1);
    const ArgumentClass tc = classNamed(t.class_name().c_str());
    if (tc.kind == ArgumentClass::notNumeric) return refusalOfThreads(tc, false, false, 0, 0);
    const bool scalar = t.numel() == 1 && !t.iscomplex() && !t.issparse();
    return refusalOfThreads(tc, t.iscomplex(), t.issparse(), t.numel(), scalar ? t.double_value() : -1);
}

// Errors read as the MEX build's do in Octave, which puts the plug-in's name
// in front of a MEX file's message: "<name>: <message>".
[[noreturn]] inline void raiseRefusal(const char* name, const Refusal& r) {
    error_with_id((std::string(name) + ":" + r.reason).c_str(), "%s: %s", name, r.message);
}

inline octave_value runBlockArrayEntry(const char* name, blockdct::Direction direction,
                                       const octave_value_list& args) {
    if (const Refusal r = refusalOfArguments(args)) raiseRefusal(name, r);
    const octave_value& x = args(0);
    if (x.numel() == 0) return NDArray(x.dims());
    const unsigned threads = args.length() < 2 ? 0 : static_cast<unsigned>(args(1).double_value());
    octave_value y;
    Refusal failure;
    try {
        // The result's storage is not filled here (Octave's own constructor
        // would zero it on this thread): the threads that write its tiles are
        // the first to touch it. The array owns it from the start.
        const dim_vector dims = x.dims();
        NDArray result(Array<double>(std::allocator<double>().allocate(dims.safe_numel()), dims));
        y = blockArrayResult(x, classNamed(x.class_name().c_str()).type, result, direction, threads);
    } catch (const octave::execution_exception&) {
        throw;
    } catch (const octave::interrupt_exception&) {
        throw;
    } catch (...) {
        failure = refusalOfCaughtException();
    }
    if (failure) raiseRefusal(name, failure);
    return y;
}
