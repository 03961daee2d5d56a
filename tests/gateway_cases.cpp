// Loads the four plug-ins the way a host does and calls their entry points on
// arguments of every kind, through the stand-in host: the result must be the
// core's transform of the argument's first block of real data, bit for bit,
// and every argument without a whole block must raise the named error without
// creating anything. Built natively (the stand-in plug-ins and the .mexa64
// files, loaded with dlopen) and for Windows (the .mexw32 or .mexw64 files
// with LoadLibrary, under wine).
//
// usage: gateway_cases <directory of the plug-ins>
#include "block_transform.hpp"
#include "plugin_loader.hpp"
#include "standin_host.h"
#include "test_support.hpp"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Exactly one of the two function pointers is set, the one that bytes selects; calling through the
// other would be a call through null. The entry is stored by main once the plug-in is loaded, so
// the table cannot be const.
struct Deliverable {
    const char* name;
    // True when the plug-in reads its block as 64 uint8 values, false when it reads 64 doubles. A
    // whole block is therefore 64 or 512 bytes, and this flag also picks which refusal cases
    // apply.
    bool bytes;
    void (*forwardOrInverseReals)(const double*, double*);
    void (*forwardOrInverseBytes)(const std::uint8_t*, double*);
    MexEntry entry;
};

// The same function name stands in both pointer columns: the parameter type of the member being
// initialised selects the double or the uint8 overload. A new row must put its function in the
// column that matches its flag.
Deliverable deliverables[] = {
    {"cosfwd_reals", false, forwardDct8x8, nullptr, nullptr},
    {"cosinv_reals", false, inverseDct8x8, nullptr, nullptr},
    {"cosfwd_bytes", true, nullptr, forwardDct8x8, nullptr},
    {"cosinv_bytes", true, nullptr, inverseDct8x8, nullptr},
};

// Shared by every check in the run; main prints both and derives the exit status from failed.
int passed = 0, failed = 0;

// Records a failure and carries on, so a caller that goes on to use what it has just checked must
// test it again itself, as sufficientArguments does before reading result elements.
void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// An argument: an array made by the stand-in host, filled by a pattern.
struct Argument {
    const char* name;
    // A factory rather than an array, so that nothing is allocated until the case is reached. The
    // caller owns the array it returns.
    std::function<mxArray*()> make;
};

mxArray* full(mxClassID c, std::vector<mwSize> dims, mxComplexity flag = mxREAL) {
    return standinCreateArray(c, dims.size(), dims.data(), flag);
}

// Fills real (and imaginary) data with distinct values of the array's class.
mxArray* patterned(mxArray* a) {
    // Size of the real part alone; a complex array has as many bytes again in its imaginary part,
    // which is why both loops below can use the same bound.
    size_t bytes = standinDataBytes(a);
    auto* real = static_cast<unsigned char*>(mxGetData(a));
    auto* imag = static_cast<unsigned char*>(standinImagData(a));
    if (mxGetClassID(a) == mxDOUBLE_CLASS) {
        for (size_t k = 0; k < bytes / 8; ++k) {
            // Multiples of 0.25 and of 3 are exact in a double. The two parts differ at every k
            // (they would meet at k = 5.33), so reading the wrong part shows up in the transform.
            double v = 0.75 * k - 20, w = -3.0 * k;
            std::memcpy(real + 8 * k, &v, 8);
            if (imag) std::memcpy(imag + 8 * k, &w, 8);
        }
    } else {
        // Other classes are filled byte by byte. As 37 is odd, 256 consecutive bytes all differ.
        // Read as little-endian doubles, the top byte of element j is 14 + 40j mod 256, which is
        // even and so never 0x7f or 0xff: no infinity or NaN can arise.
        for (size_t k = 0; k < bytes; ++k) {
            real[k] = static_cast<unsigned char>(37 * k + 11);
            if (imag) imag[k] = static_cast<unsigned char>(k);
        }
    }
    return a;
}

mxArray* filledWith(mxArray* a, double v) {
    // Writes through the double pointer, so the array must be of class double; an imaginary part
    // would be left as it is.
    for (size_t k = 0; k < mxGetNumberOfElements(a); ++k) mxGetPr(a)[k] = v;
    return a;
}

// The result a sufficient argument must give: the transform of the first 64
// elements of the deliverable's kind found at the start of its real data.
Block expectedResult(const Deliverable& d, const mxArray* a) {
    // Copies raw bytes whatever the array's class, so an int64 array is reinterpreted and not
    // converted. The caller must first make sure that a whole block is there, since the copy has a
    // fixed size.
    Block y;
    if (d.bytes) {
        ByteBlock x;
        std::memcpy(x.data(), mxGetData(a), sizeof x);
        d.forwardOrInverseBytes(x.data(), y.data());
    } else {
        Block x;
        std::memcpy(x.data(), mxGetData(a), sizeof x);
        d.forwardOrInverseReals(x.data(), y.data());
    }
    return y;
}

// Null gives false before any accessor runs, and the number of dimensions is tested before the two
// extents are read.
bool isRealDouble8x8(const mxArray* r) {
    return r && mxGetClassID(r) == mxDOUBLE_CLASS && !standinIsComplex(r) && !mxIsSparse(r) &&
           standinNumberOfDimensions(r) == 2 && standinDimensions(r)[0] == 8 && standinDimensions(r)[1] == 8;
}

// Real bytes first, then the imaginary ones for a complex array. Comparing two snapshots shows a
// write to either part; an empty array gives an empty vector and skips the copies.
std::vector<unsigned char> snapshot(const mxArray* a) {
    size_t n = standinDataBytes(a);
    std::vector<unsigned char> s(n * (standinIsComplex(a) ? 2 : 1));
    if (n) std::memcpy(s.data(), mxGetData(a), n);
    if (standinIsComplex(a) && n) std::memcpy(s.data() + n, standinImagData(a), n);
    return s;
}

// Marks an output slot nobody has written. It differs from null, so a plug-in that stores null in
// plhs[1] is noticed too.
mxArray* const untouched = reinterpret_cast<mxArray*>(0x5a5a5a5a);

#if defined(_WIN32) && defined(__i386__)
// Hosts built by other compilers keep the stack aligned to 4 bytes only: enter
// the plug-in with the stack pointer `skew` bytes off 16-byte alignment.
struct SkewedCall {
    // The assembly below reads these fields by fixed offset, with four bytes each on i386: nlhs 0,
    // plhs 4, nrhs 8, prhs 12, skew 16, entry 20. Reordering or inserting a field means changing
    // those offsets as well.
    int nlhs;
    mxArray** plhs;
    int nrhs;
    const mxArray** prhs;
    unsigned skew;
    MexEntry entry;
};
// The host calls a function with the plain entry signature, which has no room for a skew or a
// target. They travel here instead: main sets skew, call sets entry, and callSkewed adds the
// arguments.
SkewedCall skewed;

void callSkewed(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    skewed.nlhs = nlhs;
    skewed.plhs = plhs;
    skewed.nrhs = nrhs;
    skewed.prhs = prhs;
    // Keeps the stack pointer in ebx, which a cdecl callee preserves, then aligns it down to 16
    // and subtracts the skew. The four pushes take 16 bytes, so the alignment at the call is still
    // off by exactly the skew: with 4, esp is 12 modulo 16. Arguments go last to first, and
    // restoring esp drops them together with the skew.
    __asm__ volatile("mov %%esp, %%ebx\n\t"
                     "and $-16, %%esp\n\t"
                     "sub 16(%%esi), %%esp\n\t"
                     "push 12(%%esi)\n\t"
                     "push 8(%%esi)\n\t"
                     "push 4(%%esi)\n\t"
                     "push 0(%%esi)\n\t"
                     "call *20(%%esi)\n\t"
                     "mov %%ebx, %%esp"
                     :
                     : "S"(&skewed)
                     : "eax", "ebx", "ecx", "edx", "memory", "cc");
}
// The offsets a stack aligned to 4 bytes can have within 16.
const unsigned stackSkews[] = {0, 4, 8, 12};
#else
const unsigned stackSkews[] = {0};
#endif

// Calls the entry; returns the result in plhs[0], or nullptr if it raised.
mxArray* call(const Deliverable& d, int nlhs, int nrhs, const mxArray** prhs, std::string* error,
              mxArray** second = nullptr) {
    // Two slots, so that a call with nlhs 2 has somewhere to write and a stray write to the second
    // one can be seen.
    mxArray* plhs[2] = {untouched, untouched};
#if defined(_WIN32) && defined(__i386__)
    skewed.entry = d.entry;
    int raised = standinCall(callSkewed, nlhs, plhs, nrhs, prhs);
#else
    int raised = standinCall(d.entry, nlhs, plhs, nrhs, prhs);
#endif
    // Handed out before the error test, so the caller gets the second slot whether or not the call
    // raised.
    if (second) *second = plhs[1];
    if (raised) {
        *error = standinLastErrorId();
        // Joins identifier and message as "id | message"; badArguments relies on this separator.
        error->append(" | ").append(standinLastErrorMessage());
        // A slot written before the error was raised is still returned, which lets badArguments
        // report it.
        return plhs[0] == untouched ? nullptr : plhs[0];
    }
    return plhs[0];
}

void sufficientArguments(const Deliverable& d) {
    const mxClassID own = d.bytes ? mxUINT8_CLASS : mxDOUBLE_CLASS;
    // Sizes sit at or above a whole block for at least one kind. Char elements take two bytes, so
    // 8x4 is exactly 64 bytes; int8 64x1 is also 64. Both serve the byte plug-ins and are skipped
    // for the others, while int64 8x8 and logical 1x512 have exactly the 512 bytes that 64 doubles
    // need.
    std::vector<Argument> arguments = {
        {"8x8", [&] { return patterned(full(own, {8, 8})); }},
        {"64x1", [&] { return patterned(full(own, {64, 1})); }},
        {"1x64", [&] { return patterned(full(own, {1, 64})); }},
        {"16x16", [&] { return patterned(full(own, {16, 16})); }},
        {"8x8x3", [&] { return patterned(full(own, {8, 8, 3})); }},
        {"complex 8x8", [&] { return patterned(full(own, {8, 8}, mxCOMPLEX)); }},
        {"sparse, 64 stored", [&] { return patterned(standinCreateSparse(own, 8, 8, 64, mxREAL)); }},
        {"int8 64x1", [&] { return patterned(full(mxINT8_CLASS, {64, 1})); }},
        {"double 8x8 of ones", [&] { return filledWith(full(mxDOUBLE_CLASS, {8, 8}), 1.0); }},
        {"char 8x4", [&] { return patterned(full(mxCHAR_CLASS, {8, 4})); }},
        {"logical 1x512", [&] { return patterned(full(mxLOGICAL_CLASS, {1, 512})); }},
        {"int64 8x8", [&] { return patterned(full(mxINT64_CLASS, {8, 8})); }},
    };
    for (const Argument& argument : arguments) {
        mxArray* a = argument.make();
        if (standinDataBytes(a) < (d.bytes ? 64u : 512u)) { // not a whole block for this deliverable
            standinDestroyArray(a);
            continue;
        }
        // Snapshot and expected block are taken once, before the first call, so all four calls are
        // held to the same original data.
        const std::vector<unsigned char> before = snapshot(a);
        const Block expected = expectedResult(d, a);
        const mxArray* extra = a;
        const mxArray* prhs[3] = {a, extra, extra};
        struct Call {
            const char* how;
            int nlhs, nrhs;
        } calls[] = {{"", 1, 1}, {", nlhs 0", 0, 1}, {", nlhs 2", 2, 1}, {", 3 arguments", 1, 3}};
        for (const Call& c : calls) {
            std::string what = std::string(d.name) + " on " + argument.name + c.how;
            std::string error;
            mxArray* second = nullptr;
            // Counted just before the call, with the argument already alive, so the difference is
            // what the plug-in itself created.
            int live = standinLiveArrays();
            mxArray* result = call(d, c.nlhs, c.nrhs, prhs, &error, &second);
            check(error.empty(), what + ": raised " + error);
            check(isRealDouble8x8(result), what + ": result is not an 8x8 real double");
            check(second == untouched, what + ": wrote plhs[1]");
            check(standinLiveArrays() == live + 1, what + ": created other than one array");
            // Elements are read only from a result of the right class and shape, since the check
            // above does not stop the loop.
            if (isRealDouble8x8(result)) {
                bool same = true;
                for (int k = 0; k < 64; ++k) same = same && sameResult(mxGetPr(result)[k], expected[k]);
                check(same, what + ": result differs from the core's");
            }
            check(snapshot(a) == before, what + ": argument changed");
            if (result && result != untouched) standinDestroyArray(result);
        }
        standinDestroyArray(a);
    }
}

// What the pattern-independent cases above must mean, pinned by value.
void readingRules(const Deliverable& d) {
    std::string error;
    // Takes over the argument and destroys it along with the result. If the result has the wrong
    // form, y stays zero and the comparison made by the caller fails.
    auto resultOf = [&](mxArray* a) {
        const mxArray* prhs[1] = {a};
        mxArray* r = call(d, 1, 1, prhs, &error);
        Block y{};
        if (isRealDouble8x8(r)) std::memcpy(y.data(), mxGetPr(r), sizeof y);
        if (r) standinDestroyArray(r);
        standinDestroyArray(a);
        return y;
    };
    // The expected side: for byte plug-ins the values pass through toBytes first, so x should hold
    // whole numbers from 0 to 255.
    auto transformOf = [&](const Block& x) {
        Block y;
        if (d.bytes) {
            ByteBlock b = toBytes(x);
            d.forwardOrInverseBytes(b.data(), y.data());
        } else {
            d.forwardOrInverseReals(x.data(), y.data());
        }
        return y;
    };
    // Compares bit patterns, so 0.0 and -0.0 count as different.
    auto same = [](const Block& a, const Block& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; };
    const mxClassID own = d.bytes ? mxUINT8_CLASS : mxDOUBLE_CLASS;
    const std::string name = d.name;

    // 16x16: block column c is rows 8*(c mod 2).. of column c/2; 8x8x3: page 1.
    mxArray* big = full(own, {16, 16});
    Block firstElements;
    // Storage runs down the columns: k = 20 is row 4, column 1, value 4*7 + 1*3 = 31. The first 64
    // elements are thus columns 0 to 3 in full, not the upper left 8x8 corner. Values reach at
    // most 150 and fit a byte.
    for (int k = 0; k < 256; ++k) {
        int row = k % 16, col = k / 16;
        double v = (row * 7 + col * 3) % 251;
        if (k < 64) firstElements[k] = v;
        if (d.bytes) static_cast<std::uint8_t*>(mxGetData(big))[k] = static_cast<std::uint8_t>(v);
        else mxGetPr(big)[k] = v;
    }
    check(same(resultOf(big), transformOf(firstElements)), name + ": 16x16 gives its first 64 elements");

    if (d.bytes) {
        mxArray* signedBytes = full(mxINT8_CLASS, {64, 1});
        // Stores -1 down to -64, whose bit patterns read as 255 down to 192 when unsigned.
        for (int k = 0; k < 64; ++k) static_cast<std::int8_t*>(mxGetData(signedBytes))[k] = static_cast<std::int8_t>(-1 - k);
        Block asUnsigned;
        for (int k = 0; k < 64; ++k) asUnsigned[k] = 255 - k;
        check(same(resultOf(signedBytes), transformOf(asUnsigned)), name + ": int8 -1 reads as 255");

        Block onesBytes;
        // 1.0 is 0x3ff0000000000000, stored low byte first: six zeros, 0xf0 = 240, 0x3f = 63. The
        // block of 64 bytes covers the first eight doubles.
        for (int k = 0; k < 64; ++k) onesBytes[k] = (k % 8 == 6) ? 240 : (k % 8 == 7) ? 63 : 0;
        check(same(resultOf(filledWith(full(mxDOUBLE_CLASS, {8, 8}), 1.0)), transformOf(onesBytes)),
              name + ": double ones read as bytes 0,0,0,0,0,0,240,63");
    } else {
        mxArray* complexRamp = full(mxDOUBLE_CLASS, {8, 8}, mxCOMPLEX);
        for (int k = 0; k < 64; ++k) {
            mxGetPr(complexRamp)[k] = k;
            // Huge beside real parts of 0 to 63, so a single imaginary value taken into the block
            // would swamp the result.
            static_cast<double*>(standinImagData(complexRamp))[k] = 1e300;
        }
        check(same(resultOf(complexRamp), transformOf(ramp())), name + ": complex gives its real parts");
    }
}

struct BadCase {
    const char* name;
    const char* reason;
    std::function<mxArray*()> make; // nullptr: no argument at all
    // Whether the case is a refusal for that kind of plug-in. uint8 8x8 is a full block of bytes
    // but only 64 of the 512 bytes doubles need, so it is bad for reals alone.
    bool forBytes, forReals;
};

void badArguments(const Deliverable& d) {
    // Several cases stop one element short: 7x9 uint8 is 63 bytes, 63 doubles are 504. The complex
    // one has 1008 bytes in all but 504 real ones, and the sparse ones have 64 positions but 63
    // stored values, so neither imaginary data nor dimensions may count towards the block.
    const std::vector<BadCase> cases = {
        {"no argument", "noInput", nullptr, true, true},
        {"cell", "noNumericData", [] { return full(mxCELL_CLASS, {8, 8}); }, true, true},
        {"struct", "noNumericData", [] { return full(mxSTRUCT_CLASS, {8, 8}); }, true, true},
        {"function handle", "noNumericData", [] { return full(mxFUNCTION_CLASS, {1, 1}); }, true, true},
        {"object", "noNumericData", [] { return full(mxOBJECT_CLASS, {8, 8}); }, true, true},
        {"unknown class", "noNumericData", [] { return full(mxUNKNOWN_CLASS, {8, 8}); }, true, true},
        {"empty", "tooSmall", [] { return full(mxDOUBLE_CLASS, {0, 0}); }, true, true},
        {"empty uint8 0x64", "tooSmall", [] { return full(mxUINT8_CLASS, {0, 64}); }, true, true},
        {"uint8 7x9", "tooSmall", [] { return full(mxUINT8_CLASS, {7, 9}); }, true, true},
        {"char 8x3", "tooSmall", [] { return full(mxCHAR_CLASS, {8, 3}); }, true, true},
        {"double 1x63", "tooSmall", [] { return full(mxDOUBLE_CLASS, {1, 63}); }, false, true},
        {"uint8 8x8", "tooSmall", [] { return full(mxUINT8_CLASS, {8, 8}); }, false, true},
        {"single 8x8", "tooSmall", [] { return full(mxSINGLE_CLASS, {8, 8}); }, false, true},
        {"complex double 1x63", "tooSmall", [] { return full(mxDOUBLE_CLASS, {1, 63}, mxCOMPLEX); }, false, true},
        {"sparse 8x8, 63 stored", "tooSmall", [] { return standinCreateSparse(mxDOUBLE_CLASS, 8, 8, 63, mxREAL); },
         false, true},
        {"sparse logical 8x8, 63 stored", "tooSmall",
         [] { return standinCreateSparse(mxLOGICAL_CLASS, 8, 8, 63, mxREAL); }, true, true},
    };
    for (const BadCase& c : cases) {
        if (!(d.bytes ? c.forBytes : c.forReals)) continue;
        std::string what = std::string(d.name) + " on " + c.name;
        mxArray* a = c.make ? c.make() : nullptr;
        const mxArray* prhs[1] = {a};
        std::string error;
        int live = standinLiveArrays();
        // Without an argument the plug-in gets nrhs 0 and a null prhs, so it has to look at the
        // count before the list.
        mxArray* result = call(d, 1, a ? 1 : 0, a ? prhs : nullptr, &error);
        std::string id = std::string(d.name) + ":" + c.reason;
        // Comparing three characters beyond the identifier includes the separator, so a longer
        // identifier with the same beginning fails. So does the empty string left when nothing was
        // raised.
        check(error.compare(0, id.size() + 3, id + " | ") == 0, what + ": expected " + id + ", got '" + error + "'");
        // In the identifier a colon follows the name; the space searched for here can therefore be
        // matched only by the message.
        check(error.find(std::string(d.name) + " ") != std::string::npos, what + ": message does not name " + d.name);
        check(result == nullptr, what + ": wrote plhs[0]");
        check(standinLiveArrays() == live, what + ": created an array");
        if (a) standinDestroyArray(a);
    }
}

// Files for 64-bit MATLAB tell its loader they use the 7.3 interface; the
// others carry the entry point alone.
void apiVersion(const LoadedPlugin& plugin) {
    const std::string& file = plugin.file;
    // Matches the ends of .mexa64 and .mexw64. The length test comes first because subtracting 4
    // from a shorter size would wrap around and make compare throw.
    const bool for64BitMatlab = file.size() > 4 && (file.compare(file.size() - 4, 4, "xa64") == 0 ||
                                                    file.compare(file.size() - 4, 4, "xw64") == 0);
    if (!for64BitMatlab) {
        check(plugin.requiredApiVersion == nullptr, file + ": defines mexfilerequiredapiversion");
        return;
    }
    check(plugin.requiredApiVersion != nullptr, file + ": lacks mexfilerequiredapiversion");
    // The check above only counts the failure, so this return keeps the null pointer from being
    // called.
    if (!plugin.requiredApiVersion) return;
    unsigned int release = 0, api = 0;
    plugin.requiredApiVersion(&release, &api);
    // Failure messages show decimal numbers: the expected values appear as 120586240 here and
    // 131451 for the release.
    check(api == 0x07300000u, file + ": target interface " + std::to_string(api));
    check(release == 0x2017bu, file + ": release " + std::to_string(release));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <plug-in directory>\n", argv[0]);
        return 2;
    }
    // By reference, because the loaded entry is stored back into the table that the test functions
    // receive.
    for (Deliverable& d : deliverables) {
        const LoadedPlugin plugin = openPlugin(argv[1], d.name);
        d.entry = plugin.entry;
        check(d.entry != nullptr, "load " + plugin.file);
        // A plug-in that does not load costs one failed check, and the remaining ones are still
        // tested.
        if (!d.entry) continue;
        apiVersion(plugin);
        for (unsigned skew : stackSkews) {
#if defined(_WIN32) && defined(__i386__)
            // Must be set before the three test functions run, as callSkewed reads it on each
            // call.
            skewed.skew = skew;
#endif
            (void)skew;
            sufficientArguments(d);
            readingRules(d);
            badArguments(d);
        }
    }
    std::printf("gateway checks: %d passed, %d failed\n", passed, failed);
    // Exit status 0 means every check passed and 1 that some failed; 2 is kept for wrong usage.
    return failed == 0 ? 0 : 1;
}
