"""Calls from several Python threads at once, the GIL released during a
call, forked children calling after their parent did, pickling by
reference, and a Dask cluster of two worker processes: every result is the
bits of one call."""
import multiprocessing
import os
import pickle
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import blockdct
from conftest import bits, doubles

large = doubles((512, 512), 21)  # 4,096 tiles: split over the kept worker threads


def test_several_python_threads_at_once_get_the_bits_of_a_call_alone(transform):
    alone = bits(transform(large, threads=1))
    views = [large, large.T, large[::-1], np.asfortranarray(large)]
    expected = [bits(transform(v, threads=1)) for v in views]
    with ThreadPoolExecutor(6) as pool:
        futures = [(k % 4, pool.submit(transform, views[k % 4], threads=k % 3)) for k in range(36)]
        for which, future in futures:
            assert bits(future.result()) == expected[which]
    assert bits(transform(large)) == alone


# Scripts run in processes of their own, with this folder on their path:
# each prints what it found and exits 0, or exits 77 when it cannot run here.
# A hang is a failure; the timeout only catches it.
SCRIPT_HEAD = """
import os, sys, threading, warnings
sys.path.insert(0, sys.argv[1])
import numpy as np
import blockdct
from unfilled_page import Unavailable, UnfilledPage
def unfilled_page():
    try:
        return UnfilledPage()
    except Unavailable as e:
        print(e)
        sys.exit(77)
"""

# x lies on a page that is filled only when the main thread has seen the
# calling thread wait for it inside the call: the call can end only after
# the main thread ran. Had the call kept the GIL, the main thread could
# never run, and the script would hang.
GIL_RELEASED = SCRIPT_HEAD + """
page = unfilled_page()
x = np.frombuffer(page.buffer(), np.float64).reshape(8, -1)
values = np.random.default_rng(25).standard_normal(x.shape)
result = []
worker = threading.Thread(target=lambda: result.append(blockdct.forward(x, threads=1)))
worker.start()
assert page.wait_for_read() == worker.native_id, "the page was read by another thread"
assert worker.is_alive() and not result
page.fill(values)
worker.join()
assert result[0].tobytes() == blockdct.forward(values, threads=1).tobytes(), "other bits"
"""

# Ctrl-C (SIGINT) during a call, here while the call waits for x's page:
# the call runs to its end (out holds every result) and the
# KeyboardInterrupt comes once it has returned. Python's own handler is
# installed whatever this process inherited (a shell starts background jobs
# with SIGINT ignored). CPython takes a signal where its loop next looks for
# one; raise_signal looks at once (SIGUSR1 does nothing here).
INTERRUPTED = SCRIPT_HEAD + """
import signal
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGUSR1, lambda *_: None)
page = unfilled_page()
x = np.frombuffer(page.buffer(), np.float64).reshape(8, -1)
values = np.random.default_rng(26).standard_normal(x.shape)
out = np.zeros(x.shape)
main = threading.get_ident()
def interrupt():
    page.wait_for_read()
    signal.pthread_kill(main, signal.SIGINT)
    page.fill(values)
threading.Thread(target=interrupt).start()
interrupted = False
try:
    blockdct.forward(x, threads=1, out=out)
    signal.raise_signal(signal.SIGUSR1)
except KeyboardInterrupt:
    interrupted = True
assert interrupted, "Ctrl-C was lost"
assert out.tobytes() == blockdct.forward(values, threads=1).tobytes(), "the call did not end"
"""

# os.fork() after a threaded call, in a process that has no threads but the
# ones the call kept: CPython 3.12 and later warn (DeprecationWarning) where
# the process has more than one thread, and the child still calls.
FORK_AFTER_A_THREADED_CALL = SCRIPT_HEAD + """
x = np.random.default_rng(27).standard_normal((512, 512))
expected = blockdct.forward(x, threads=1).tobytes()
assert blockdct.forward(x, threads=2).tobytes() == expected
threads = len(os.listdir("/proc/self/task"))
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    pid = os.fork()
    if pid == 0:
        os._exit(0 if blockdct.forward(x, threads=2).tobytes() == expected else 2)
_, status = os.waitpid(pid, 0)
assert os.waitstatus_to_exitcode(status) == 0, f"the child: {status}"
warned = [w for w in caught if w.category is DeprecationWarning and "multi-threaded" in str(w.message)]
assert len(warned) == (sys.version_info >= (3, 12) and threads > 1), (threads, [str(w.message) for w in caught])
print(f"{threads} threads at the fork; warned: {bool(warned)}")
"""


def run_script(script):
    """Runs a script of the above; skips where it cannot run here."""
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        done = subprocess.run([sys.executable, "-c", script, here], capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("the script hung")
    if done.returncode == 77:
        pytest.skip(done.stdout.strip())
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_the_gil_is_released_while_tiles_are_transformed():
    run_script(GIL_RELEASED)


def test_ctrl_c_during_a_call_is_raised_when_the_call_returns():
    run_script(INTERRUPTED)


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="counts threads in /proc/self/task (Linux)")
def test_fork_after_a_threaded_call_warns_as_cpython_does_and_the_child_calls():
    run_script(FORK_AFTER_A_THREADED_CALL)


def test_functions_pickle_by_reference():
    for f in (blockdct.forward, blockdct.inverse):
        data = pickle.dumps(f)
        assert b"blockdct" in data and pickle.loads(data) is f


def child_result(queue):
    queue.put(bits(blockdct.forward(large, threads=0)))


def wait_for(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return "hung"


@pytest.mark.skipif(not hasattr(os, "fork"), reason="os.fork is not available on this system")
def test_a_forked_child_calls_after_its_parent_did():
    expected = bits(blockdct.forward(large, threads=0))  # the parent's worker threads are running
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.close(read)
            same = bits(blockdct.forward(large, threads=0)) == expected
            code = 0 if same else 2
        finally:
            os._exit(code)
    os.close(write)
    os.close(read)
    assert wait_for(pid, 120) == 0  # 2: other bits; "hung": the call never returned


def test_a_child_of_multiprocessing_fork_calls_after_its_parent_did():
    expected = bits(blockdct.forward(large, threads=0))
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    child = context.Process(target=child_result, args=(queue,))
    child.start()
    try:
        got = queue.get(timeout=120)
    finally:
        child.join(5)
        if child.is_alive():
            child.kill()
    assert got == expected


def test_dask_map_blocks_on_two_worker_processes_equals_one_call(dask_client):
    da = pytest.importorskip("dask.array", reason="needs dask.array (python3-dask)")
    workers = dask_client.run(os.getpid)
    assert len(workers) == 2 and os.getpid() not in workers.values()
    x = doubles((256, 192), 23)
    stack = doubles((6, 64, 48), 24)
    # dtype= or meta= spares Dask its guess at the output type (a call on a
    # 1 x 1 array, which is refused); it still calls on empty arrays.
    cases = [
        (blockdct.forward, x, (64, 96), {"dtype": np.float64}),
        (blockdct.inverse, x, (128, 24), {"meta": np.empty((0, 0))}),
        (blockdct.forward, x.T, (48, 256), {"dtype": np.float64}),
        (blockdct.forward, stack, (2, 32, 16), {"axes": (1, 2), "dtype": np.float64}),
    ]
    for transform, data, chunks, keywords in cases:
        lazy = da.from_array(data, chunks=chunks).map_blocks(transform, **keywords)
        call = {k: v for k, v in keywords.items() if k == "axes"}
        assert bits(lazy.compute()) == bits(transform(data, **call))
    # Chunks whose tile-axis lengths are not multiples of 8, rechunked first.
    lazy = da.from_array(x, chunks=(50, 50)).rechunk((64, 64)).map_blocks(blockdct.forward, dtype=np.float64)
    assert bits(lazy.compute()) == bits(blockdct.forward(x))
