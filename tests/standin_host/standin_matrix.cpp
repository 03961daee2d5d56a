// The stand-in matrix library. Each array owns exactly as many bytes of data as
// its elements need, so a plug-in that reads past them trips AddressSanitizer
// or valgrind. Like real hosts, it refuses size questions that make no sense
// for the array's class: the element size of a function handle aborts the
// process (as one host does), and nzmax of a cell or struct raises an error.
#define BLOCKDCT_BUILDING_STANDIN
#include "standin_host.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct mxArray_tag {
    mxClassID classid;
    std::vector<mwSize> dims;
    bool complex;
    bool sparse;
    mwSize nzmax;
    unsigned char* real;
    unsigned char* imag;
};

namespace {

std::atomic<int> liveArrays{0};

struct CallState {
    std::jmp_buf* handler = nullptr;
    std::string id, message;
};
thread_local CallState callState;

size_t elementBytes(mxClassID c) {
    switch (c) {
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxCELL_CLASS: case mxSTRUCT_CLASS: return sizeof(void*);
    default: return 0;
    }
}

bool holdsData(mxClassID c) { return c == mxLOGICAL_CLASS || c == mxCHAR_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS); }

unsigned char* allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    auto* p = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!p) std::abort();
    return p;
}

size_t storedElements(const mxArray* a) {
    if (a->sparse) return a->nzmax;
    size_t n = 1;
    for (mwSize d : a->dims) n *= d;
    return n;
}

// Data of arrays created unfilled: a pattern no transform gives for these
// tests' inputs, so an element left unwritten shows.
constexpr unsigned char unfilledByte = 0xA5;

mxArray* create(mxClassID classid, std::vector<mwSize> dims, mxComplexity flag, bool sparse, mwSize nzmax,
                bool unfilled = false) {
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
    auto* a = new mxArray_tag{classid, dims, flag == mxCOMPLEX, sparse, nzmax, nullptr, nullptr};
    size_t bytes = holdsData(classid) ? storedElements(a) * elementBytes(classid) : 0;
    a->real = allocate(bytes);
    if (unfilled && bytes) std::memset(a->real, unfilledByte, bytes);
    if (a->complex) a->imag = allocate(bytes);
    ++liveArrays;
    return a;
}

} // namespace

extern "C" {

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag) {
    return create(classid, std::vector<mwSize>(dims, dims + ndim), flag, false, 0);
}

mxArray* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag) {
    return create(classid, std::vector<mwSize>(dims, dims + ndim), flag, false, 0, true);
}

mxArray* standinCreateArray(mxClassID classid, mwSize ndim, const mwSize* dims, mxComplexity flag) {
    return mxCreateNumericArray(ndim, dims, classid, flag);
}

mxArray* standinCreateSparse(mxClassID classid, mwSize m, mwSize n, mwSize nzmax, mxComplexity flag) {
    return create(classid, {m, n}, flag, true, nzmax);
}

void standinDestroyArray(mxArray* a) {
    if (!a) return;
    std::free(a->real);
    std::free(a->imag);
    delete a;
    --liveArrays;
}

double* mxGetPr(const mxArray* a) { return reinterpret_cast<double*>(a->real); }
void* mxGetData(const mxArray* a) { return a->real; }
mxClassID mxGetClassID(const mxArray* a) { return a->classid; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }

size_t mxGetNumberOfElements(const mxArray* a) {
    size_t n = 1;
    for (mwSize d : a->dims) n *= d;
    return n;
}

mwSize mxGetNzmax(const mxArray* a) {
    if (a->classid == mxCELL_CLASS || a->classid == mxSTRUCT_CLASS)
        standinRaise("standin:nzmax", "nzmax of a cell or struct array");
    return a->sparse ? a->nzmax : mxGetNumberOfElements(a);
}

size_t mxGetElementSize(const mxArray* a) {
    if (a->classid == mxFUNCTION_CLASS) {
        std::fputs("stand-in host: element size of a function handle\n", stderr);
        std::abort();
    }
    return elementBytes(a->classid);
}

mwSize mxGetNumberOfDimensions(const mxArray* a) { return a->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims.data(); }
bool mxIsComplex(const mxArray* a) { return a->complex; }

// The 7.3 interface of 64-bit hosts: the calls host_interface/mex_api_730.h
// renames, under their suffixed names (mwSize is size_t there already); the
// others, mxCreateUninitNumericArray among them, keep their plain names.
mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag) {
    return mxCreateNumericArray(ndim, dims, classid, flag);
}
mwSize mxGetNzmax_730(const mxArray* a) { return mxGetNzmax(a); }
mwSize mxGetNumberOfDimensions_730(const mxArray* a) { return mxGetNumberOfDimensions(a); }
const mwSize* mxGetDimensions_730(const mxArray* a) { return mxGetDimensions(a); }

mwSize standinNumberOfDimensions(const mxArray* a) { return a->dims.size(); }
const mwSize* standinDimensions(const mxArray* a) { return a->dims.data(); }
bool standinIsComplex(const mxArray* a) { return a->complex; }
void* standinImagData(const mxArray* a) { return a->imag; }
size_t standinDataBytes(const mxArray* a) { return holdsData(a->classid) ? storedElements(a) * elementBytes(a->classid) : 0; }
int standinLiveArrays(void) { return liveArrays.load(); }

int standinCall(MexEntry entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    std::jmp_buf handler;
    std::jmp_buf* outer = callState.handler;
    callState.id.clear();
    callState.message.clear();
    if (!entry) { // the plug-in did not load: the caller's test fails, the program goes on
        callState.id = "standin:noEntry";
        callState.message = "no entry to call: the plug-in was not loaded";
        return 1;
    }
    if (setjmp(handler)) {
        callState.handler = outer;
        return 1;
    }
    callState.handler = &handler;
    entry(nlhs, plhs, nrhs, prhs);
    callState.handler = outer;
    return 0;
}

const char* standinLastErrorId(void) { return callState.id.c_str(); }
const char* standinLastErrorMessage(void) { return callState.message.c_str(); }

void standinRaise(const char* identifier, const char* message) {
    callState.id = identifier;
    callState.message = message;
    if (!callState.handler) {
        std::fprintf(stderr, "stand-in host: error outside a call: %s: %s\n", identifier, message);
        std::abort();
    }
    std::longjmp(*callState.handler, 1);
}

} // extern "C"
