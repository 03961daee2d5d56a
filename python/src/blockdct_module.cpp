// blockdct._blockdct: forward and inverse over numpy arrays, through the
// whole-array layer, written against the CPython and numpy C APIs directly
// (module-level builtin functions pickle by reference and cost little to
// call). Every argument is checked before anything is written; the GIL is
// released while tiles are transformed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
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
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>
#if defined(__GLIBC__) && defined(__GLIBCXX__)
#include <cxxabi.h> // abi::__forced_unwind
#endif

namespace {

using blockdct::Direction;
using blockdct::ElementType;

using blockdct::maxThreads;

// A reference that is released when it goes out of scope.
struct Owned {
    PyObject* p = nullptr;
    Owned() = default;
    explicit Owned(PyObject* o) : p(o) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Py_XDECREF(p); }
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

// threads: an int from 0 to 1024, bool refused.
bool parseThreads(const char* name, PyObject* o, unsigned& threads) {
    if (isBool(o) || !PyIndex_Check(o)) {
        PyErr_Format(PyExc_TypeError, "blockdct.%s: threads must be an int from 0 to %u, not %.100s", name,
                     maxThreads, Py_TYPE(o)->tp_name);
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
    Owned items(PySequence_Fast(o, ""));
    if (!items.p) {
        PyErr_Clear();
        return refuse();
    }
    if (PySequence_Fast_GET_SIZE(items.p) != 2) return refuse();
    for (int k = 0; k < 2; ++k) {
        PyObject* item = PySequence_Fast_GET_ITEM(items.p, k);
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

// Whether two elements of out are one, or share a byte, as the layer judges
// it: by element strides where every stride is a whole number of elements,
// else by byte strides with each element's bytes as one more axis. Axes of
// length 1 are left out: they are never stepped along. An out of maxAxes
// axes of length 2 or more holds more elements than the address space has
// bytes, so some are one.
bool outElementsCoincide(PyArrayObject* out, const int axes[2]) {
    if (PyArray_SIZE(out) == 0) return false;
    const npy_intp item = PyArray_ITEMSIZE(out);
    bool whole = true;
    for (int k = 0; k < PyArray_NDIM(out); ++k)
        whole = whole && (PyArray_DIM(out, k) == 1 || PyArray_STRIDE(out, k) % item == 0);
    blockdct::BlockArray a;
    a.axes = 0;
    for (int k = 0; k < PyArray_NDIM(out); ++k) {
        if (k == axes[0]) a.rowAxis = a.axes;
        if (k == axes[1]) a.columnAxis = a.axes;
        if (PyArray_DIM(out, k) == 1 && k != axes[0] && k != axes[1]) continue;
        a.shape[a.axes] = static_cast<std::size_t>(PyArray_DIM(out, k));
        a.outputStrides[a.axes] = whole ? PyArray_STRIDE(out, k) / item : PyArray_STRIDE(out, k);
        a.inputStrides[a.axes++] = 0;
    }
    if (!whole) {
        if (a.axes == blockdct::maxAxes) return true;
        a.shape[a.axes] = static_cast<std::size_t>(item);
        a.outputStrides[a.axes] = 1;
        a.inputStrides[a.axes++] = 0;
    }
    return blockdct::outputElementsCoincide(a);
}

// Element strides of every axis, or false where a stride is not a whole
// number of elements. An axis of length 1 is never stepped along, so its
// stride, whatever it is, counts as 0.
bool elementStrides(PyArrayObject* a, std::vector<std::ptrdiff_t>& strides) {
    const npy_intp size = PyArray_ITEMSIZE(a);
    strides.assign(PyArray_NDIM(a), 0);
    for (int k = 0; k < PyArray_NDIM(a); ++k) {
        if (PyArray_DIM(a, k) == 1) continue;
        if (PyArray_STRIDE(a, k) % size) return false;
        strides[k] = PyArray_STRIDE(a, k) / size;
    }
    return true;
}

// Takes the GIL back after the transform. A daemon thread that comes back
// after the interpreter finalized is ended in there (CPython 3.9 to 3.13
// call pthread_exit, which glibc unwinds as abi::__forced_unwind). The
// unwind would run the Owned destructors without the GIL, so perhaps free
// arrays while other such threads do the same: the references are dropped
// unreleased instead, the process being on its way out.
void takeGilBack(PyThreadState* released, std::initializer_list<Owned*> held) {
#if defined(__GLIBC__) && defined(__GLIBCXX__)
    try {
        PyEval_RestoreThread(released);
    } catch (abi::__forced_unwind&) {
        for (Owned* o : held) o->release();
        throw;
    }
#else
    static_cast<void>(held);
    PyEval_RestoreThread(released);
#endif
}

PyObject *keywordX, *keywordY, *keywordThreads, *keywordAxes, *keywordOut;

bool keywordIs(PyObject* name, PyObject* interned) {
    return name == interned || PyUnicode_Compare(name, interned) == 0;
}

PyObject* transform(Direction direction, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const bool forwards = direction == Direction::forward;
    const char* name = forwards ? "forward" : "inverse";
    const char* var = forwards ? "x" : "y"; // the first argument's name
    PyObject* keywordFirst = forwards ? keywordX : keywordY;
    PyObject *x = nargs > 0 ? args[0] : nullptr, *threadsArg = nullptr, *axesArg = nullptr, *outArg = nullptr;
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "blockdct.%s() takes 1 positional argument but %zd were given", name, nargs);
        return nullptr;
    }
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        PyObject* value = args[nargs + k];
        PyObject** slot = keywordIs(key, keywordThreads) ? &threadsArg
                          : keywordIs(key, keywordAxes)  ? &axesArg
                          : keywordIs(key, keywordOut)   ? &outArg
                          : keywordIs(key, keywordFirst) ? &x
                                                         : nullptr;
        if (!slot) {
            PyErr_Format(PyExc_TypeError, "blockdct.%s() got an unexpected keyword argument %R", name, key);
            return nullptr;
        }
        if (*slot) {
            PyErr_Format(PyExc_TypeError, "blockdct.%s() got multiple values for argument %R", name, key);
            return nullptr;
        }
        *slot = value;
    }
    if (!x) {
        PyErr_Format(PyExc_TypeError, "blockdct.%s() missing required argument '%s'", name, var);
        return nullptr;
    }
    unsigned threads = 0;
    if (threadsArg && !parseThreads(name, threadsArg, threads)) return nullptr;

    // x as numpy.asarray takes it; byte-swapped or misaligned elements (and
    // strides that are no whole number of elements) are copied, nothing else.
    Owned input(PyArray_Check(x) ? (Py_INCREF(x), x) : PyArray_FromAny(x, nullptr, 0, 0, 0, nullptr));
    if (!input.p) return nullptr;
    ElementType type;
    PyArray_Descr* descr = PyArray_DESCR(input.array());
    if (!elementType(descr, type)) return refuseDtype(name, var, descr);
    const int ndim = PyArray_NDIM(input.array());
    if (ndim < 2) {
        PyErr_Format(PyExc_ValueError,
                     "blockdct.%s: %s has %d dimension%s; it needs at least two (the tiles' rows and columns)", name,
                     var, ndim, ndim == 1 ? "" : "s");
        return nullptr;
    }
    int axes[2] = {0, 1};
    if (axesArg && !parseAxes(name, var, axesArg, ndim, axes)) return nullptr;
    const npy_intp* shape = PyArray_DIMS(input.array());
    const npy_intp rows = shape[axes[0]], columns = shape[axes[1]];
    const bool empty = PyArray_SIZE(input.array()) == 0;
    if (!empty && (rows % 8 || columns % 8)) {
        PyErr_Format(PyExc_ValueError,
                     "blockdct.%s: %s, as handed to this call, is %zd-by-%zd along axes (%d, %d); pad it to %zd-by-%zd "
                     "(if it is a chunk of a larger array, chunk that array in multiples of 8)",
                     name, var, static_cast<Py_ssize_t>(rows), static_cast<Py_ssize_t>(columns), axes[0], axes[1],
                     static_cast<Py_ssize_t>((rows + 7) / 8 * 8), static_cast<Py_ssize_t>((columns + 7) / 8 * 8));
        return nullptr;
    }

    Owned output;
    if (outArg && outArg != Py_None) {
        if (!PyArray_Check(outArg)) {
            PyErr_Format(PyExc_TypeError, "blockdct.%s: out must be a numpy.ndarray of float64, not %.100s", name,
                         Py_TYPE(outArg)->tp_name);
            return nullptr;
        }
        PyArrayObject* out = reinterpret_cast<PyArrayObject*>(outArg);
        PyArray_Descr* d = PyArray_DESCR(out);
        if (d->type_num != NPY_DOUBLE || !PyArray_ISNOTSWAPPED(out)) {
            PyErr_Format(PyExc_TypeError, "blockdct.%s: out has dtype %S; it must be float64 in the machine's byte order",
                         name, reinterpret_cast<PyObject*>(d));
            return nullptr;
        }
        if (!PyArray_SAMESHAPE(out, input.array())) {
            Owned outShape(PyObject_GetAttrString(outArg, "shape")), xShape(PyObject_GetAttrString(input.p, "shape"));
            PyErr_Format(PyExc_ValueError, "blockdct.%s: out has shape %R; %s has shape %R", name, outShape.p, var,
                         xShape.p);
            return nullptr;
        }
        if (!PyArray_ISWRITEABLE(out)) {
            PyErr_Format(PyExc_ValueError, "blockdct.%s: out is read-only", name);
            return nullptr;
        }
        if (outElementsCoincide(out, axes)) {
            PyErr_Format(PyExc_ValueError, "blockdct.%s: out has strides that make two elements one", name);
            return nullptr;
        }
        Py_INCREF(outArg);
        output.p = outArg;
    }

    // From here on nothing is refused.
    if (!PyArray_ISALIGNED(input.array()) || !PyArray_ISNOTSWAPPED(input.array())) {
        Owned copy(PyArray_FromArray(input.array(), PyArray_DescrNewByteorder(descr, NPY_NATIVE),
                                     NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED));
        if (!copy.p) return nullptr;
        std::swap(input.p, copy.p);
    }
    if (!output.p) {
        output.p = PyArray_SimpleNew(ndim, shape, NPY_DOUBLE);
        if (!output.p) return nullptr;
    }
    if (empty) return output.release();

    // A misaligned out gets the results through a temporary (the layer
    // writes doubles where they lie); sharing memory with x, and layouts
    // whose elements the layer cannot show to be apart, are its own to judge.
    Owned temporary;
    PyArrayObject* target = output.array();
    if (!PyArray_ISALIGNED(target)) {
        temporary.p = PyArray_SimpleNew(ndim, shape, NPY_DOUBLE);
        if (!temporary.p) return nullptr;
        target = temporary.array();
    }
    std::vector<std::ptrdiff_t> in, out;
    if (!elementStrides(input.array(), in)) {
        Owned copy(PyArray_NewCopy(input.array(), NPY_CORDER));
        if (!copy.p) return nullptr;
        std::swap(input.p, copy.p);
        elementStrides(input.array(), in);
    }
    elementStrides(target, out);
    blockdct::BlockArray array;
    array.axes = ndim;
    array.rowAxis = axes[0], array.columnAxis = axes[1];
    for (int k = 0; k < ndim; ++k) {
        array.shape[k] = static_cast<std::size_t>(shape[k]);
        array.inputStrides[k] = in[k], array.outputStrides[k] = out[k];
    }
    const void* inputData = PyArray_BYTES(input.array());
    double* outputData = reinterpret_cast<double*>(PyArray_BYTES(target));

    std::string failure;
    PyThreadState* released = PyEval_SaveThread();
    try {
        blockdct::transformBlocks(direction, inputData, type, outputData, array, threads);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "blockdct: unknown failure";
    }
    takeGilBack(released, {&input, &output, &temporary});
    if (!failure.empty()) {
        PyErr_SetString(PyExc_RuntimeError, failure.c_str());
        return nullptr;
    }
    if (temporary.p && PyArray_CopyInto(output.array(), temporary.array()) < 0)
        return nullptr;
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
        PyTuple_SET_ITEM(dtypes.p, i, name);
    }
    if (PyModule_AddObject(module.p, "dtypes", dtypes.p) < 0) return nullptr;
    dtypes.release();
    return module.release();
}
