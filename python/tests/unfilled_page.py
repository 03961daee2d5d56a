"""A page of memory that the kernel leaves unfilled (Linux's userfaultfd): a
thread that reads it waits in the kernel until another thread fills it. An
array over it makes a call that cannot end before some other thread has
run, which proves without any timing that the call let that thread run.
Run by the tests' scripts, in processes of their own."""
import ctypes
import errno
import mmap
import os
import platform
import struct

_SYSCALL = {"x86_64": 323, "aarch64": 282}  # userfaultfd's number
_USER_MODE_ONLY = 1  # faults of user code alone: no privilege needed (Linux 5.11)
_FEATURE_THREAD_ID = 1 << 8  # a fault names the thread that took it
_EVENT_PAGEFAULT = 0x12
_MODE_MISSING = 1


def _ioctl_number(nr, size):  # _IOWR(0xAA, nr, size)
    return 3 << 30 | size << 16 | 0xAA << 8 | nr


class Unavailable(Exception):
    """userfaultfd cannot be had here; the message says why."""


class UnfilledPage:
    def __init__(self):
        machine = platform.machine()
        if machine not in _SYSCALL:
            raise Unavailable(f"userfaultfd is called here only on x86-64 and aarch64, not {machine}")
        self._libc = libc = ctypes.CDLL(None, use_errno=True)
        libc.syscall.restype = ctypes.c_long
        libc.ioctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_void_p]
        fd = libc.syscall(_SYSCALL[machine], os.O_CLOEXEC | _USER_MODE_ONLY)
        if fd < 0 and ctypes.get_errno() == errno.EINVAL:  # a kernel before the flag
            fd = libc.syscall(_SYSCALL[machine], os.O_CLOEXEC)
        if fd < 0:
            raise Unavailable(f"userfaultfd is not available here: {os.strerror(ctypes.get_errno())}")
        self.fd = fd
        self._ioctl(0x3F, (ctypes.c_uint64 * 3)(0xAA, _FEATURE_THREAD_ID, 0), Unavailable)
        self.size = mmap.PAGESIZE
        self._region = mmap.mmap(-1, self.size)
        self.start = ctypes.addressof(ctypes.c_char.from_buffer(self._region))
        self._ioctl(0x00, (ctypes.c_uint64 * 4)(self.start, self.size, _MODE_MISSING, 0), OSError)

    def _ioctl(self, nr, argument, error):
        if self._libc.ioctl(self.fd, _ioctl_number(nr, ctypes.sizeof(argument)), argument) < 0:
            raise error(f"userfaultfd ioctl {nr:#x}: {os.strerror(ctypes.get_errno())}")

    def buffer(self):
        """The page's memory, for numpy.frombuffer; nothing reads it here."""
        return self._region

    def wait_for_read(self):
        """Waits (without the GIL, in os.read) for a thread's first read of
        the page; returns the id of the thread that waits for it."""
        message = os.read(self.fd, 32)
        event, = struct.unpack_from("B", message)
        address, thread = struct.unpack_from("QI", message, 16)
        assert event == _EVENT_PAGEFAULT, f"event {event:#x}, not a page fault"
        assert self.start <= address < self.start + self.size, "a fault outside the page"
        return thread

    def fill(self, source):
        """Fills the page with the bytes of source (an array of its size)
        and lets every thread waiting for it go on."""
        assert source.nbytes == self.size and source.flags.c_contiguous
        self._ioctl(0x03, (ctypes.c_uint64 * 5)(self.start, source.ctypes.data, self.size, 0, 0), OSError)
