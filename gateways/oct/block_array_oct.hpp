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

// What the Octave entry accepted: the shared part, and X's dimensions.
struct OctaveArguments : Accepted {
    std::vector<octave_idx_type> sizes;
};

inline Refusal refusalOfArguments(const octave_value_list& args, OctaveArguments& accepted) {
    if (args.length() < 1) return refusalOfNoInput();
    const octave_value& x = args(0);
    const ArgumentClass c = classNamed(x.class_name().c_str());
    const bool elements = c.kind == ArgumentClass::elements;
    if (Refusal r = refusalOfArray(c, elements && x.iscomplex(), elements && x.issparse())) return r;
    accepted.type = c.type;
    accepted.sizes = sizesOf(x.dims());
    if (Refusal r = refusalOfSize(accepted.sizes.data(), accepted.sizes.size())) return r;
    if (args.length() < 2) return Refusal();
    const octave_value& t = args(1);
    const ArgumentClass tc = classNamed(t.class_name().c_str());
    if (tc.kind == ArgumentClass::notNumeric) return refusalOfThreads(tc, false, false, 0, 0, accepted.threads);
    const bool scalar = t.numel() == 1 && !t.iscomplex() && !t.issparse();
    return refusalOfThreads(tc, t.iscomplex(), t.issparse(), t.numel(), scalar ? t.double_value() : -1,
                            accepted.threads);
}

// Octave's array of each element type, whose data() an accessor hands back
// sharing X's storage.
template <class Value> struct OctaveArray { using type = intNDArray<octave_int<Value>>; };
template <> struct OctaveArray<double> { using type = NDArray; };
template <> struct OctaveArray<float> { using type = FloatNDArray; };
template <> struct OctaveArray<bool> { using type = boolNDArray; };

// The data of an accepted array, read in place. float16 has no Octave class,
// so no accepted array holds it.
inline void transformAccepted(const octave_value& x, const OctaveArguments& accepted, NDArray& result,
                              blockdct::Direction direction) {
    const blockdct::BlockArray shape = blockArrayOf(accepted.sizes.data(), accepted.sizes.size());
    double* out = result.fortran_vec();
    blockdct::withElementType(accepted.type, [&](auto tag) {
        using Tag = decltype(tag);
        if constexpr (Tag::type != blockdct::ElementType::float16) {
            const auto a = octave_value_extract<typename OctaveArray<typename Tag::Value>::type>(x);
            blockdct::transformBlocks(direction, a.data(), Tag::type, out, shape, accepted.threads);
        }
    });
}

// Errors read as the MEX build's do in Octave, which puts the plug-in's name
// in front of a MEX file's message: "<name>: <message>".
[[noreturn]] inline void raiseRefusal(const char* name, const Refusal& r) {
    error_with_id((std::string(name) + ":" + r.reason).c_str(), "%s: %s", name, r.message);
}

inline octave_value runBlockArrayEntry(const char* name, blockdct::Direction direction,
                                       const octave_value_list& args) {
    OctaveArguments accepted;
    if (const Refusal r = refusalOfArguments(args, accepted)) raiseRefusal(name, r);
    const octave_value& x = args(0);
    if (x.numel() == 0) return NDArray(x.dims());
    octave_value y;
    Refusal failure;
    try {
        // The result's storage is not filled here (Octave's own constructor
        // would zero it on this thread): the threads that write its tiles are
        // the first to touch it. The array owns it from the start.
        const dim_vector dims = x.dims();
        NDArray result(Array<double>(std::allocator<double>().allocate(dims.safe_numel()), dims));
        transformAccepted(x, accepted, result, direction);
        y = result;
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
