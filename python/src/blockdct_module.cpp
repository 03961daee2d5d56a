// blockdct._blockdct: forward and inverse over numpy arrays, through the
// whole-array layer, written against the CPython and numpy C APIs directly
// (module-level builtin functions pickle by reference and cost little to
// call). Every argument is checked before anything is written; the GIL is
// released while tiles are transformed. It keeps to CPython's limited API
// (Py_LIMITED_API, which the build sets), so one module serves every
// CPython from 3.9 on.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#ifndef METH_FASTCALL
// The limited API names this flag from 3.10 on; CPython 3.9 takes it with the
// same calling convention (vectorcall's, since 3.7).
#define METH_FASTCALL 0x0080
#endif
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
// Built against numpy 2 headers, the module still imports under numpy 1.x
// down to the C API version named here (numpy 1.x headers ignore it).
#define NPY_TARGET_VERSION NPY_1_21_API_VERSION
#include <numpy/arrayobject.h>
#if NPY_ABI_VERSION < 0x02000000
// numpy 1.x headers have the descriptor's field alone; numpy 2's, only the
// accessor, which reads the field where the running numpy keeps it.
#define PyDataType_ELSIZE(descr) ((descr)->elsize)
#endif

#include "block_array.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <thread>

namespace {

using blockdct::Direction;
using blockdct::ElementType;

using blockdct::maxThreads;

// Whether the interpreter is finalizing: a daemon thread that then asks for
// the GIL is ended by Python where it asks (CPython 3.9 to 3.13 call
// pthread_exit, which glibc unwinds like an exception). The function is
// Py_IsFinalizing from CPython 3.13 on and _Py_IsFinalizing before; the
// module refers to both weakly and calls the one the interpreter has (the
// import refuses an interpreter with neither). It reads a flag, with or
// without the GIL.
extern "C" {
int Py_IsFinalizing() __attribute__((weak));
int _Py_IsFinalizing() __attribute__((weak));
}

int (*const isFinalizing)() = Py_IsFinalizing ? Py_IsFinalizing : _Py_IsFinalizing;

inline bool interpreterEnding() { return isFinalizing(); }

// A thread that comes back from a call once the interpreter is finalizing
// (a daemon thread at exit) does not take the GIL again: CPython before 3.14
// can free the interpreter under a thread that is taking it, which crashes
// at exit. The thread waits for the process to end instead, as CPython 3.14
// makes such threads do; it could not have run Python code again either way.
[[noreturn]] void waitForTheProcessToEnd() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// A reference that is released when it goes out of scope. Python may end
// this thread anywhere it takes the GIL back (after the transform, or inside
// a release whose __del__ runs Python code), and the unwinding runs these
// destructors without the GIL: a reference is then dropped unreleased, the
// process being on its way out. The unwinding may start inside a
// destructor, which therefore may throw.
struct Owned {
    PyObject* p = nullptr;
    Owned() = default;
    explicit Owned(PyObject* o) : p(o) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() noexcept(false) {
        if (p && !interpreterEnding()) Py_DECREF(p);
    }
    PyArrayObject* array() const { return reinterpret_cast<PyArrayObject*>(p); }
    PyObject* release() {
        PyObject* o = p;
        p = nullptr;
        return o;
    }
};

// The element types taken, by kind and size (numpy's names for a 4-byte
// integer differ between platforms).
bool elementType(PyArray_Descr* d, ElementType& type) {
    for (const auto& e : blockdct::elementTypes)
        if (d->kind == e.numpyKind && PyDataType_ELSIZE(d) == e.bytes) return type = e.type, true;
    return false;
}

std::string takenDtypes() {
    std::string names;
    for (const auto& e : blockdct::elementTypes)
        names += std::string(names.empty() ? "" : &e == std::end(blockdct::elementTypes) - 1 ? " or " : ", ") +
                 e.numpyName;
    return names;
}

PyObject* refuseDtype(const char* name, const char* what, PyArray_Descr* d) {
    const bool wide = (d->kind == 'i' || d->kind == 'u') && PyDataType_ELSIZE(d) == 8;
    PyErr_Format(PyExc_TypeError, "blockdct.%s: %s has dtype %S; expected %s%s", name, what,
                 reinterpret_cast<PyObject*>(d), takenDtypes().c_str(),
                 wide ? " (not every 64-bit integer is a double)" : "");
    return nullptr;
}

bool isBool(PyObject* o) { return PyBool_Check(o) || PyArray_IsScalar(o, Bool); }

// The name of o's type, "module.name" for types outside the builtins (the
// limited API hides tp_name); null with the error set if it has none.
PyObject* typeName(PyObject* o) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
    Owned module(PyObject_GetAttrString(type, "__module__")), name(PyObject_GetAttrString(type, "__qualname__"));
    if (!module.p || !name.p) return nullptr;
    if (PyUnicode_Check(module.p) && PyUnicode_CompareWithASCIIString(module.p, "builtins") != 0)
        return PyUnicode_FromFormat("%U.%U", module.p, name.p);
    return name.release();
}

// numpy.ma.MaskedArray, imported the first time a call meets a subclass of
// ndarray (not every numpy imports numpy.ma with itself).
PyObject* maskedArrayType = nullptr;

// Refuses a masked array (whose mask the call would drop, reading or
// writing its data as if every element were there); false with the error set.
bool refuseMasked(const char* name, const char* what, PyObject* o) {
    if (PyArray_CheckExact(o)) return true;
    if (!maskedArrayType) {
        Owned ma(PyImport_ImportModule("numpy.ma"));
        if (!ma.p || !(maskedArrayType = PyObject_GetAttrString(ma.p, "MaskedArray"))) return false;
    }
    if (!PyType_Check(maskedArrayType) || !PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(maskedArrayType)))
        return true;
    const bool out = std::string(what) == "out";
    PyErr_Format(PyExc_TypeError,
                 "blockdct.%s: %s is a masked array (numpy.ma.MaskedArray), whose mask a transform of whole tiles "
                 "cannot keep; %s",
                 name, what,
                 out ? "pass a plain ndarray (numpy.ma.getdata(out) is its data)"
                     : (std::string("pass numpy.ma.getdata(") + what + ") or " + what + ".filled(value)").c_str());
    return false;
}

// threads: an int from 0 to 1024, bool refused.
bool parseThreads(const char* name, PyObject* o, unsigned& threads) {
    if (isBool(o) || !PyIndex_Check(o)) {
        Owned type(typeName(o));
        if (type.p)
            PyErr_Format(PyExc_TypeError, "blockdct.%s: threads must be an int from 0 to %u, not %U", name, maxThreads,
                         type.p);
        return false;
    }
    Owned index(PyNumber_Index(o));
    if (!index.p) return false;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.p, &overflow);
    if (n == -1 && PyErr_Occurred()) return false;
    if (overflow || n < 0 || n > static_cast<long long>(maxThreads)) {
        PyErr_Format(PyExc_ValueError,
                     "blockdct.%s: threads must be from 0 (the CPUs this process may run on) to %u, not %R", name,
                     maxThreads, index.p);
        return false;
    }
    threads = static_cast<unsigned>(n);
    return true;
}

// axes: two different axes of x, negative ones counted from the end.
bool parseAxes(const char* name, const char* var, PyObject* o, int ndim, int axes[2]) {
    auto refuse = [&] {
        PyErr_Format(PyExc_ValueError,
                     "blockdct.%s: axes must be two different axes of %s, which has %d dimensions; got %R", name,
                     var, ndim, o);
        return false;
    };
    if (PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) return refuse();
    Owned items(PySequence_Tuple(o));
    if (!items.p) {
        PyErr_Clear();
        return refuse();
    }
    if (PyTuple_Size(items.p) != 2) return refuse();
    for (int k = 0; k < 2; ++k) {
        PyObject* item = PyTuple_GetItem(items.p, k);
        if (isBool(item) || !PyIndex_Check(item)) return refuse();
        const Py_ssize_t a = PyNumber_AsSsize_t(item, nullptr);
        if (a == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return refuse();
        }
        if (a < -ndim || a >= ndim) return refuse();
        axes[k] = static_cast<int>(a < 0 ? a + ndim : a);
    }
    return axes[0] != axes[1] || refuse();
}

// Whether two elements of out are one, or share a byte: the layer's to
// judge, from out's shape and strides in bytes. Out of line: only a call
// with out runs it, and its layout need not be in every call's frame.
[[gnu::noinline]] bool outElementsCoincide(PyArrayObject* out) {
    blockdct::ByteLayout layout;
    layout.axisCount = PyArray_NDIM(out);
    layout.elementSize = static_cast<std::size_t>(PyArray_ITEMSIZE(out));
    for (int k = 0; k < layout.axisCount; ++k)
        layout.axes[k] = {static_cast<std::size_t>(PyArray_DIM(out, k)), PyArray_STRIDE(out, k)};
    return blockdct::elementsOverlap(layout);
}

// One side's element strides of every axis (side: the axes' inputStride or
// outputStride), or false where a stride is not a whole number of elements.
// An axis of length 1 is never stepped along, so its stride, whatever it
// is, counts as 0.
bool elementStrides(PyArrayObject* a, blockdct::BlockArray& array, std::ptrdiff_t blockdct::Axis::*side) {
    const npy_intp size = PyArray_ITEMSIZE(a);
    for (int k = 0; k < PyArray_NDIM(a); ++k) {
        std::ptrdiff_t& stride = array.axes[k].*side;
        stride = 0;
        if (PyArray_DIM(a, k) == 1) continue;
        if (PyArray_STRIDE(a, k) % size) return false;
        stride = PyArray_STRIDE(a, k) / size;
    }
    return true;
}

PyObject *keywordX, *keywordY, *keywordThreads, *keywordAxes, *keywordOut;

bool keywordIs(PyObject* name, PyObject* interned) {
    return name == interned || PyUnicode_Compare(name, interned) == 0;
}

// A call's names: the function's, its first argument's, and that argument's
// keyword.
struct Names {
    const char* function;
    const char* first;
    PyObject* firstKeyword;
};

// The arguments as given, each null where it was not.
struct Arguments {
    PyObject *x = nullptr, *threads = nullptr, *axes = nullptr, *out = nullptr;
};

// The vectorcall's positional and keyword arguments, sorted by name.
bool parseArguments(const Names& n, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Arguments& a) {
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "blockdct.%s() takes 1 positional argument but %zd were given", n.function,
                     nargs);
        return false;
    }
    if (nargs == 1) a.x = args[0];
    const Py_ssize_t keywords = kwnames ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GetItem(kwnames, k);
        PyObject** slot = keywordIs(key, keywordThreads) ? &a.threads
                          : keywordIs(key, keywordAxes)  ? &a.axes
                          : keywordIs(key, keywordOut)   ? &a.out
                          : keywordIs(key, n.firstKeyword) ? &a.x
                                                           : nullptr;
        if (!slot) {
            PyErr_Format(PyExc_TypeError, "blockdct.%s() got an unexpected keyword argument %R", n.function, key);
            return false;
        }
        if (*slot) {
            PyErr_Format(PyExc_TypeError, "blockdct.%s() got multiple values for argument %R", n.function, key);
            return false;
        }
        *slot = args[nargs + k];
    }
    if (!a.x) {
        PyErr_Format(PyExc_TypeError, "blockdct.%s() missing required argument '%s'", n.function, n.first);
        return false;
    }
    if (a.out == Py_None) a.out = nullptr;
    return true;
}

// x as numpy.asarray takes it (an array as it is), its element type and the
// tile axes, refused unless it is whole tiles along them.
bool takeInput(const Names& n, const Arguments& a, Owned& input, ElementType& type, int axes[2]) {
    input.p = PyArray_Check(a.x) ? (Py_INCREF(a.x), a.x) : PyArray_FromAny(a.x, nullptr, 0, 0, 0, nullptr);
    if (!input.p || !refuseMasked(n.function, n.first, input.p)) return false;
    PyArray_Descr* descr = PyArray_DESCR(input.array());
    if (!elementType(descr, type)) return refuseDtype(n.function, n.first, descr), false;
    const int ndim = PyArray_NDIM(input.array());
    if (ndim < 2) {
        PyErr_Format(PyExc_ValueError,
                     "blockdct.%s: %s has %d dimension%s; it needs at least two (the tiles' rows and columns)",
                     n.function, n.first, ndim, ndim == 1 ? "" : "s");
        return false;
    }
    if (a.axes && !parseAxes(n.function, n.first, a.axes, ndim, axes)) return false;
    const npy_intp rows = PyArray_DIM(input.array(), axes[0]), columns = PyArray_DIM(input.array(), axes[1]);
    if (PyArray_SIZE(input.array()) != 0 && (rows % 8 || columns % 8)) {
        // A stack of images along the first axes reads as tiles of the
        // wrong axes by default: say so where its last two are whole tiles.
        const bool stack = PyArray_DIM(input.array(), ndim - 2) % 8 == 0 && PyArray_DIM(input.array(), ndim - 1) % 8 == 0;
        const std::string hint = stack ? "; if " + std::string(n.first) + " is a stack of images, its last two axes are whole tiles: pass axes=(" +
                                             std::to_string(ndim - 2) + ", " + std::to_string(ndim - 1) + ")"
                                       : "";
        PyErr_Format(PyExc_ValueError,
                     "blockdct.%s: %s, as handed to this call, is %zd-by-%zd along axes (%d, %d); pad it to %zd-by-%zd "
                     "(if it is a chunk of a larger array, chunk that array in multiples of 8)%s",
                     n.function, n.first, static_cast<Py_ssize_t>(rows), static_cast<Py_ssize_t>(columns), axes[0],
                     axes[1], static_cast<Py_ssize_t>((rows + 7) / 8 * 8), static_cast<Py_ssize_t>((columns + 7) / 8 * 8),
                     hint.c_str());
        return false;
    }
    return true;
}

// The out given, checked against x: float64 in the machine's byte order, of
// x's shape, writable, no two elements one.
bool takeOut(const Names& n, PyObject* outArg, PyArrayObject* input, Owned& output) {
    if (!PyArray_Check(outArg)) {
        Owned type(typeName(outArg));
        if (type.p)
            PyErr_Format(PyExc_TypeError, "blockdct.%s: out must be a numpy.ndarray of float64, not %U", n.function,
                         type.p);
        return false;
    }
    if (!refuseMasked(n.function, "out", outArg)) return false;
    PyArrayObject* out = reinterpret_cast<PyArrayObject*>(outArg);
    PyArray_Descr* d = PyArray_DESCR(out);
    if (d->type_num != NPY_DOUBLE || !PyArray_ISNOTSWAPPED(out)) {
        PyErr_Format(PyExc_TypeError, "blockdct.%s: out has dtype %S; it must be float64 in the machine's byte order",
                     n.function, reinterpret_cast<PyObject*>(d));
        return false;
    }
    if (!PyArray_SAMESHAPE(out, input)) {
        Owned outShape(PyObject_GetAttrString(outArg, "shape"));
        Owned xShape(PyObject_GetAttrString(reinterpret_cast<PyObject*>(input), "shape"));
        PyErr_Format(PyExc_ValueError, "blockdct.%s: out has shape %R; %s has shape %R", n.function, outShape.p,
                     n.first, xShape.p);
        return false;
    }
    if (!PyArray_ISWRITEABLE(out)) {
        PyErr_Format(PyExc_ValueError, "blockdct.%s: out is read-only", n.function);
        return false;
    }
    if (outElementsCoincide(out)) {
        PyErr_Format(PyExc_ValueError, "blockdct.%s: out has strides that make two elements one", n.function);
        return false;
    }
    Py_INCREF(outArg);
    output.p = outArg;
    return true;
}

// x and the array the layer writes, as the layer takes them: element
// strides on both sides. x is copied where its elements are byte-swapped or
// misaligned or its strides are not whole elements; a misaligned output is
// written through a temporary (the layer writes doubles where they lie).
// Sharing memory between the two, and output layouts whose elements it
// cannot show to be apart, are the layer's own to judge.
bool describe(Owned& input, PyArrayObject* output, Owned& temporary, const int axes[2], blockdct::BlockArray& array) {
    if (!PyArray_ISALIGNED(input.array()) || !PyArray_ISNOTSWAPPED(input.array())) {
        PyArray_Descr* native = PyArray_DescrNewByteorder(PyArray_DESCR(input.array()), NPY_NATIVE);
        Owned copy(PyArray_FromArray(input.array(), native, NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED));
        if (!copy.p) return false;
        std::swap(input.p, copy.p);
    }
    if (!elementStrides(input.array(), array, &blockdct::Axis::inputStride)) {
        Owned copy(PyArray_NewCopy(input.array(), NPY_CORDER));
        if (!copy.p) return false;
        std::swap(input.p, copy.p);
        elementStrides(input.array(), array, &blockdct::Axis::inputStride);
    }
    // numpy counts an array aligned by its type's alignment, which on some
    // ABIs (i686: 4 bytes for a double) a stride of 12 bytes meets: the
    // output is written where it lies only where its strides are whole
    // elements too.
    PyArrayObject* target = output;
    if (!PyArray_ISALIGNED(output) || !elementStrides(output, array, &blockdct::Axis::outputStride)) {
        temporary.p = PyArray_SimpleNew(PyArray_NDIM(output), PyArray_DIMS(output), NPY_DOUBLE);
        if (!temporary.p) return false;
        target = temporary.array();
        elementStrides(target, array, &blockdct::Axis::outputStride);
    }
    array.axisCount = PyArray_NDIM(target);
    array.rowAxis = axes[0], array.columnAxis = axes[1];
    for (int k = 0; k < array.axisCount; ++k) array.axes[k].length = static_cast<std::size_t>(PyArray_DIM(target, k));
    return true;
}

// Parse, check x and out, make the output, describe both, call the layer
// without the GIL. Every refusal comes before anything is written.
PyObject* transform(Direction direction, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Names names = direction == Direction::forward ? Names{"forward", "x", keywordX} : Names{"inverse", "y", keywordY};
    Arguments given;
    if (!parseArguments(names, args, nargs, kwnames, given)) return nullptr;
    unsigned threads = 0;
    if (given.threads && !parseThreads(names.function, given.threads, threads)) return nullptr;
    Owned input, output, temporary;
    ElementType type;
    int axes[2] = {0, 1};
    if (!takeInput(names, given, input, type, axes)) return nullptr;
    if (given.out && !takeOut(names, given.out, input.array(), output)) return nullptr;

    if (!output.p) {
        output.p = PyArray_SimpleNew(PyArray_NDIM(input.array()), PyArray_DIMS(input.array()), NPY_DOUBLE);
        if (!output.p) return nullptr;
    }
    if (PyArray_SIZE(input.array()) == 0) return output.release();
    blockdct::BlockArray array;
    if (!describe(input, output.array(), temporary, axes, array)) return nullptr;
    const void* inputData = PyArray_BYTES(input.array());
    double* outputData = reinterpret_cast<double*>(PyArray_BYTES(temporary.p ? temporary.array() : output.array()));

    std::string failure;
    PyThreadState* released = PyEval_SaveThread();
    try {
        blockdct::transformBlocks(direction, inputData, type, outputData, array, threads);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "blockdct: unknown failure";
    }
    if (interpreterEnding()) waitForTheProcessToEnd();
    PyEval_RestoreThread(released);
    if (!failure.empty()) {
        PyErr_SetString(PyExc_RuntimeError, failure.c_str());
        return nullptr;
    }
    if (temporary.p && PyArray_CopyInto(output.array(), temporary.array()) < 0) return nullptr;
    return output.release();
}

// No C++ exception leaves a call into Python (the layer's own are caught
// around the transform; what is left is memory running out).
PyObject* entry(Direction direction, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    try {
        return transform(direction, args, nargs, kwnames);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
}

PyObject* forward(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry(Direction::forward, args, nargs, kwnames);
}

PyObject* inverse(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry(Direction::inverse, args, nargs, kwnames);
}

#include "docstrings.hpp"

PyMethodDef methods[] = {
    {"forward", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(forward)), METH_FASTCALL | METH_KEYWORDS,
     forwardDoc},
    {"inverse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(inverse)), METH_FASTCALL | METH_KEYWORDS,
     inverseDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "blockdct._blockdct", moduleDoc, -1, methods,
                         nullptr, nullptr, nullptr, nullptr};

} // namespace

PyMODINIT_FUNC PyInit__blockdct() {
    if (!isFinalizing) {
        PyErr_SetString(PyExc_ImportError,
                        "blockdct: this interpreter has neither Py_IsFinalizing nor _Py_IsFinalizing");
        return nullptr;
    }
    import_array();
    keywordX = PyUnicode_InternFromString("x");
    keywordY = PyUnicode_InternFromString("y");
    keywordThreads = PyUnicode_InternFromString("threads");
    keywordAxes = PyUnicode_InternFromString("axes");
    keywordOut = PyUnicode_InternFromString("out");
    if (!keywordX || !keywordY || !keywordThreads || !keywordAxes || !keywordOut) return nullptr;
    Owned module(PyModule_Create(&moduleDef));
    if (!module.p) return nullptr;
    // The dtypes taken, by numpy's names, for the tests to run every one.
    Owned dtypes(PyTuple_New(std::size(blockdct::elementTypes)));
    if (!dtypes.p) return nullptr;
    for (std::size_t i = 0; i < std::size(blockdct::elementTypes); ++i) {
        PyObject* name = PyUnicode_FromString(blockdct::elementTypes[i].numpyName);
        if (!name) return nullptr;
        if (PyTuple_SetItem(dtypes.p, static_cast<Py_ssize_t>(i), name) < 0) return nullptr;
    }
    if (PyModule_AddObject(module.p, "dtypes", dtypes.p) < 0) return nullptr;
    dtypes.release();
    if (PyModule_AddStringConstant(module.p, "__version__", BLOCKDCT_VERSION) < 0) return nullptr;
    return module.release();
}
