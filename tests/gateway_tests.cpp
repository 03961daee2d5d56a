// Loads each plug-in the way a host does and calls its entry point on
// arguments of every kind, through the stand-in host: the result must be the
// core's transform of the argument's first block of real data, bit for bit,
// and every argument without a whole block must raise the named error without
// creating anything. Built natively (the stand-in plug-ins and the .mexa64
// files, loaded with dlopen) and for Windows (the .mexw32 or .mexw64 files
// with LoadLibrary, under wine).
//
// The plug-ins are loaded from the directory BLOCKDCT_PLUGIN_DIR names.
#include "block_transform.hpp"
#include "host_test_support.hpp"
#include "plugin_loader.hpp"
#include "standin_host.h"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What each plug-in computes, by name.
struct Transform {
    // Ties a plug-in's name to the core function it must agree with. One of the two pointers is
    // null, and bytes says which one may be called.
    const char* name;
    bool bytes;
    void (*reals)(const double*, double*);
    void (*fromBytes)(const std::uint8_t*, double*);
};

// The members' parameter types choose between the overloads of each core function, so the column a
// function stands in decides whether its double or its uint8 form is taken.
const Transform transforms[] = {
    {"cosfwd_reals", false, blockdct::forwardDct8x8, nullptr},
    {"cosinv_reals", false, blockdct::inverseDct8x8, nullptr},
    {"cosfwd_bytes", true, nullptr, blockdct::forwardDct8x8},
    {"cosinv_bytes", true, nullptr, blockdct::inverseDct8x8},
};

// Returns a pointer into the static table, or null for a name without a row; SetUp turns that null
// into a failure, so a newly listed plug-in cannot go by untested.
const Transform* transformOf(const std::string& name) {
    for (const Transform& t : transforms)
        if (name == t.name) return &t;
    return nullptr;
}

#if defined(_WIN32) && defined(__i386__)
// Hosts built by other compilers keep the stack aligned to 4 bytes only: enter
// the plug-in with the stack pointer `skew` bytes off 16-byte alignment.
struct SkewedCall {
    // Field order is part of the contract with the assembly in callSkewed, which addresses them at
    // offsets 0, 4, 8, 12, 16 and 20, as int and pointer both take four bytes on i386.
    int nlhs;
    mxArray** plhs;
    int nrhs;
    const mxArray** prhs;
    unsigned skew;
    MexEntry entry;
};
// Carries the skew and the real entry past standinCall, whose callback signature has no place for
// them. Being a single global, it serves one call at a time.
SkewedCall skewed;

// Has the signature of an entry point, so the host can call it in place of the plug-in; it passes
// the arguments on unchanged on a shifted stack.
void callSkewed(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    skewed.nlhs = nlhs;
    skewed.plhs = plhs;
    skewed.nrhs = nrhs;
    skewed.prhs = prhs;
    // Operands are addressed through esi, so moving esp does not disturb them. After alignment and
    // skew, four pushes of 4 bytes leave the offset modulo 16 unchanged: skew 8 gives esp 8 modulo
    // 16 at the call. The old esp waits in ebx, which cdecl callees preserve, and putting it back
    // removes arguments and skew at once.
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
// Every offset within 16 bytes that a stack aligned to 4 can have; each one becomes a separate
// test instance.
const unsigned stackSkews[] = {0, 4, 8, 12};
#else
// Here the skew is ignored by call, so a single value keeps the tests from running several times
// over.
const unsigned stackSkews[] = {0};
#endif
// One call's outcome: the error raised, if any, and both output slots.
struct Outcome {
    bool raised = false;
    std::string id, message;
    // Both slots start at the marker, so a slot that still equals it after the call was not
    // written. This holds for calls that raise as well.
    mxArray* first = untouched;
    mxArray* second = untouched;
};

// Enters the plug-in through standinCall and gathers everything the tests look at. On 32-bit
// Windows the host is given callSkewed, with entry and skew left in the global beforehand;
// elsewhere it gets the entry directly.
Outcome call(MexEntry entry, unsigned skew, int nlhs, int nrhs, const mxArray** prhs) {
    mxArray* plhs[2] = {untouched, untouched};
#if defined(_WIN32) && defined(__i386__)
    skewed.entry = entry;
    skewed.skew = skew;
    const int raised = standinCall(callSkewed, nlhs, plhs, nrhs, prhs);
#else
    (void)skew;
    const int raised = standinCall(entry, nlhs, plhs, nrhs, prhs);
#endif
    Outcome o;
    o.raised = raised != 0;
    // The last error is read only after a call that raised, so id and message stay empty on
    // success and cannot show an earlier call's error.
    if (o.raised) {
        o.id = standinLastErrorId();
        o.message = standinLastErrorMessage();
    }
    // Copied for both outcomes, which lets the refusal test see a slot written before the error.
    o.first = plhs[0];
    o.second = plhs[1];
    return o;
}

mxArray* full(mxClassID c, std::vector<mwSize> dims, mxComplexity flag = mxREAL) {
    return standinCreateArray(c, dims.size(), dims.data(), flag);
}

// Fills real (and imaginary) data with distinct values of the array's class.
mxArray* patterned(mxArray* a) {
    // Counts one part only; the imaginary part of a complex array has the same size and is filled
    // by the same loops.
    size_t bytes = standinDataBytes(a);
    auto* real = static_cast<unsigned char*>(mxGetData(a));
    auto* imag = static_cast<unsigned char*>(standinImagData(a));
    if (mxGetClassID(a) == mxDOUBLE_CLASS) {
        for (size_t k = 0; k < bytes / 8; ++k) {
            // The real values run from -20 in steps of 0.75, the imaginary ones from zero in steps
            // of -3. No index gives both parts the same value, so mixing them up changes the
            // transform.
            double v = 0.75 * k - 20, w = -3.0 * k;
            std::memcpy(real + 8 * k, &v, 8);
            if (imag) std::memcpy(imag + 8 * k, &w, 8);
        }
    } else {
        for (size_t k = 0; k < bytes; ++k) {
            // Steps of 37 modulo 256 visit each byte value once before repeating, so bytes that
            // are swapped or shifted within a block alter it. The series starts 11, 48, 85.
            real[k] = static_cast<unsigned char>(37 * k + 11);
            if (imag) imag[k] = static_cast<unsigned char>(k);
        }
    }
    return a;
}

mxArray* filledWith(mxArray* a, double v) {
    // Needs an array of class double, as the elements are written through mxGetPr.
    for (size_t k = 0; k < mxGetNumberOfElements(a); ++k) mxGetPr(a)[k] = v;
    return a;
}

bool sameBlock(const Block& a, const Block& b) {
    for (int k = 0; k < 64; ++k)
        if (!sameResult(a[k], b[k])) return false;
    return true;
}

// Each test runs once per plug-in and, on win32, per stack misalignment.
class GatewayCases : public ::testing::TestWithParam<std::tuple<std::string, unsigned>> {
protected:
    // Runs before each test and opens the plug-in anew. A failed ASSERT here makes GoogleTest skip
    // the test body, so the bodies can rely on transform, plugin and entry being usable.
    void SetUp() override {
        name = std::get<0>(GetParam());
        skew = std::get<1>(GetParam());
        const Transform* t = transformOf(name);
        ASSERT_NE(t, nullptr) << name << ": this test does not know what the plug-in computes";
        transform = *t;
        const char* dir = std::getenv("BLOCKDCT_PLUGIN_DIR");
        // Tested before openPlugin gets the pointer, since getenv returns null for an unset
        // variable.
        ASSERT_NE(dir, nullptr) << "BLOCKDCT_PLUGIN_DIR names no directory of plug-ins";
        plugin = openPlugin(dir, name.c_str());
        entry = plugin.entry;
        ASSERT_NE(entry, nullptr) << "cannot load " << plugin.file;
    }

    Outcome callOn(int nlhs, int nrhs, const mxArray** prhs) const { return call(entry, skew, nlhs, nrhs, prhs); }

    // The class whose 8x8 array is exactly one block for this plug-in: 64 bytes or 512.
    mxClassID ownClass() const { return transform.bytes ? mxUINT8_CLASS : mxDOUBLE_CLASS; }

    // Computes an expected block from values given as doubles. For byte plug-ins toBytes converts
    // them first, so callers keep to whole numbers from 0 to 255.
    Block transformed(const Block& x) const {
        Block y;
        if (transform.bytes) {
            const ByteBlock b = toBytes(x);
            transform.fromBytes(b.data(), y.data());
        } else {
            transform.reals(x.data(), y.data());
        }
        return y;
    }

    // The transform of the first 64 elements of the plug-in's kind found at
    // the start of the argument's real data.
    Block expectedResult(const mxArray* a) const {
        // Reads the argument's memory without regard to its class, just as many bytes as one block
        // takes. The argument must hold that many; the caller skips shorter ones beforehand.
        Block y;
        if (transform.bytes) {
            ByteBlock x;
            std::memcpy(x.data(), mxGetData(a), sizeof x);
            transform.fromBytes(x.data(), y.data());
        } else {
            Block x;
            std::memcpy(x.data(), mxGetData(a), sizeof x);
            transform.reals(x.data(), y.data());
        }
        return y;
    }

    // The result of one plain call; the argument is destroyed.
    Block resultOf(mxArray* a) const {
        const mxArray* prhs[1] = {a};
        const Outcome o = callOn(1, 1, prhs);
        Block y{};
        // EXPECT and not ASSERT, because ASSERT needs a function returning void; going on also
        // lets the argument be destroyed below. After a failure y is still all zeros.
        EXPECT_FALSE(o.raised) << o.id << ": " << o.message;
        EXPECT_TRUE(isRealDouble8x8(o.first));
        if (isRealDouble8x8(o.first)) {
            std::memcpy(y.data(), mxGetPr(o.first), sizeof y);
            standinDestroyArray(o.first);
        }
        standinDestroyArray(a);
        return y;
    }

    // Filled in by SetUp from the test parameter and constant during the test body. GoogleTest
    // builds a new fixture for each test, so nothing carries over from one to the next.
    std::string name;
    unsigned skew = 0;
    Transform transform{};
    LoadedPlugin plugin{};
    MexEntry entry = nullptr;
};

// Files for 64-bit MATLAB (.mexa64, .mexw64) tell its loader that they use the
// 7.3 interface; the others carry the entry point alone.
TEST_P(GatewayCases, AskedItsInterfaceAnswers730ExactlyWhenBuiltFor64BitMatlab) {
    const std::string& file = plugin.file;
    // The text after the last dot. For a name without a dot, find_last_of gives npos, adding 1
    // wraps to 0, and the whole name is compared, which counts as not being a 64-bit MATLAB file.
    const std::string suffix = file.substr(file.find_last_of('.') + 1);
    if (suffix != "mexa64" && suffix != "mexw64") {
        EXPECT_EQ(plugin.requiredApiVersion, nullptr) << file << " defines mexfilerequiredapiversion";
        return;
    }
    // Has to be fatal, as the pointer is called just below.
    ASSERT_NE(plugin.requiredApiVersion, nullptr) << file << " lacks mexfilerequiredapiversion";
    unsigned int release = 0, api = 0;
    plugin.requiredApiVersion(&release, &api);
    EXPECT_EQ(api, 0x07300000u);
    EXPECT_EQ(release, 0x2017bu);
}

TEST_P(GatewayCases, SufficientArgumentsGiveTheTransformOfTheFirstBlock) {
    const mxClassID own = ownClass();
    // The lambdas refer to own, so they must not outlive this function. Some arguments suit one
    // kind only: char 8x4 is 32 elements of two bytes, a full block of bytes but an eighth of what
    // 64 doubles need.
    const std::vector<std::pair<const char*, std::function<mxArray*()>>> arguments = {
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
    struct Call {
        const char* how;
        // The output count varies between 0 and 2 and the input count between 1 and 3, yet each
        // call must give the same single result.
        int nlhs, nrhs;
    } const calls[] = {{"nlhs 1", 1, 1}, {"nlhs 0", 0, 1}, {"nlhs 2", 2, 1}, {"3 arguments", 1, 3}};
    for (const auto& [argumentName, make] : arguments) {
        mxArray* a = make();
        // Measured in bytes, not elements, because the plug-ins are expected to reinterpret the
        // data: int8 64x1 passes for bytes and is skipped for doubles.
        if (standinDataBytes(a) < (transform.bytes ? 64u : 512u)) { // not a whole block for this plug-in
            standinDestroyArray(a);
            continue;
        }
        // Taken before the first call and compared after each one, so a write into the argument is
        // traced to the call that made it.
        const std::vector<unsigned char> before = snapshot(a);
        const Block expected = expectedResult(a);
        const mxArray* prhs[3] = {a, a, a};
        for (const Call& c : calls) {
            // Adds the argument and the kind of call to any failure message in this round, as all
            // rounds share the same assertions.
            SCOPED_TRACE(std::string(argumentName) + ", " + c.how);
            // Read afresh for each call, so the comparison covers this call alone.
            const int live = standinLiveArrays();
            const Outcome o = callOn(c.nlhs, c.nrhs, prhs);
            EXPECT_FALSE(o.raised) << o.id << ": " << o.message;
            EXPECT_EQ(o.second, untouched) << "wrote plhs[1]";
            EXPECT_EQ(standinLiveArrays(), live + 1) << "created other than one array";
            // Fatal, because the copy below reads 64 doubles from the result and must not run on
            // one of another shape.
            ASSERT_TRUE(isRealDouble8x8(o.first)) << "the result is not an 8x8 real double";
            Block got;
            std::memcpy(got.data(), mxGetPr(o.first), sizeof got);
            EXPECT_TRUE(sameBlock(got, expected)) << "the result differs from the core's";
            EXPECT_EQ(snapshot(a), before) << "the argument changed";
            standinDestroyArray(o.first);
        }
        standinDestroyArray(a);
    }
}

// What the pattern-independent cases above must mean, pinned by value.
TEST_P(GatewayCases, ReadingRules) {
    // 16x16: block column c is rows 8*(c mod 2).. of column c/2.
    mxArray* big = full(ownClass(), {16, 16});
    Block firstElements;
    for (int k = 0; k < 256; ++k) {
        // The operators group as (k % 16) * 7 + (k / 16) * 3, row and column in storage order. k =
        // 63 is row 15, column 3: 105 + 9 = 114. The largest value is 150, so nothing is lost in
        // the cast to uint8.
        const double v = (k % 16 * 7 + k / 16 * 3) % 251;
        if (k < 64) firstElements[k] = v;
        if (transform.bytes) static_cast<std::uint8_t*>(mxGetData(big))[k] = static_cast<std::uint8_t>(v);
        else mxGetPr(big)[k] = v;
    }
    EXPECT_TRUE(sameBlock(resultOf(big), transformed(firstElements))) << "16x16 gives its first 64 elements";

    if (transform.bytes) {
        mxArray* signedBytes = full(mxINT8_CLASS, {64, 1});
        Block asUnsigned;
        for (int k = 0; k < 64; ++k) {
            // Element k is stored as -1 - k, whose byte is 255 - k when unsigned: the plug-in must
            // take the bits as they are and not clamp negatives to zero.
            static_cast<std::int8_t*>(mxGetData(signedBytes))[k] = static_cast<std::int8_t>(-1 - k);
            asUnsigned[k] = 255 - k;
        }
        EXPECT_TRUE(sameBlock(resultOf(signedBytes), transformed(asUnsigned))) << "int8 -1 reads as 255";

        Block onesBytes;
        // Each 1.0 is 0x3ff0000000000000, which little-endian memory holds as six zero bytes, then
        // 0xf0 and 0x3f. Eight such doubles fill the byte block, hence the pattern with period 8.
        for (int k = 0; k < 64; ++k) onesBytes[k] = (k % 8 == 6) ? 240 : (k % 8 == 7) ? 63 : 0;
        EXPECT_TRUE(sameBlock(resultOf(filledWith(full(mxDOUBLE_CLASS, {8, 8}), 1.0)), transformed(onesBytes)))
            << "double ones read as the bytes 0,0,0,0,0,0,240,63";
    } else {
        mxArray* complexRamp = full(mxDOUBLE_CLASS, {8, 8}, mxCOMPLEX);
        for (int k = 0; k < 64; ++k) {
            mxGetPr(complexRamp)[k] = k;
            // The imaginary values are far larger than the real ones, so the comparison fails if
            // even one is read as part of the block.
            static_cast<double*>(standinImagData(complexRamp))[k] = 1e300;
        }
        EXPECT_TRUE(sameBlock(resultOf(complexRamp), transformed(ramp()))) << "complex gives its real parts";
    }
}

TEST_P(GatewayCases, ArgumentsWithoutABlockAreRefusedByName) {
    struct BadCase {
        const char* what;
        const char* reason;
        std::function<mxArray*()> make; // nullptr: no argument at all
        // Separate flags because the same array can be a full block for one kind and too small for
        // the other; double 1x63 has 504 bytes, ample for 64 bytes but 8 short of 64 doubles.
        bool forBytes, forReals;
    };
    // The noNumericData cases mostly have 8x8 dimensions, so the class and not the size must cause
    // the refusal. The tooSmall cases include empty arrays, sizes just below a block, and sparse
    // arrays whose 63 stored values, not their 64 positions, decide.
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
    // The wording the refusal message must contain; changing the plug-ins' message text means
    // changing it here too.
    const std::string kind = transform.bytes ? "bytes (uint8)" : "doubles";
    for (const BadCase& c : cases) {
        if (!(transform.bytes ? c.forBytes : c.forReals)) continue;
        SCOPED_TRACE(c.what);
        mxArray* a = c.make ? c.make() : nullptr;
        const mxArray* prhs[1] = {a};
        const int live = standinLiveArrays();
        // The case without an argument passes a null list with a count of zero, so reading prhs[0]
        // before checking nrhs would fail here.
        const Outcome o = callOn(1, a ? 1 : 0, a ? prhs : nullptr);
        EXPECT_TRUE(o.raised);
        // Full equality, so neither a different reason nor extra text after it is accepted, such
        // as anything but cosfwd_reals:tooSmall for a short argument to that plug-in.
        EXPECT_EQ(o.id, name + ":" + c.reason);
        // The host puts the plug-in's name above or in front of the message.
        EXPECT_NE(o.message.rfind(name, 0), 0u) << "the message starts with the name again: " << o.message;
        EXPECT_NE(o.message.find("8-by-8 block of " + kind), std::string::npos)
            << "the message does not say what is needed: " << o.message;
        // Compared with the marker itself, so even storing null in the slot before raising counts
        // as a write.
        EXPECT_EQ(o.first, untouched) << "wrote plhs[0]";
        // The argument was created before the count was taken, so any rise comes from an array the
        // plug-in made before refusing.
        EXPECT_EQ(standinLiveArrays(), live) << "created an array";
        if (a) standinDestroyArray(a);
    }
}

// Runs each test for every pairing of plug-in name and skew. The names are copied into strings
// because the parameter tuple holds std::string.
INSTANTIATE_TEST_SUITE_P(EachPlugin, GatewayCases,
                         ::testing::Combine(::testing::ValuesIn(std::vector<std::string>(std::begin(pluginNames),
                                                                                         std::end(pluginNames))),
                                            ::testing::ValuesIn(stackSkews)),
                         [](const auto& info) {
                             // Gives names such as cosfwd_reals_skew0. They must be unique and
                             // free of characters such as slashes or dots, which GoogleTest
                             // rejects in parameter names.
                             return std::get<0>(info.param) + "_skew" + std::to_string(std::get<1>(info.param));
                         });

} // namespace
