"""Calls from several Python threads at once, the GIL released during a
call, forked children calling after their parent did, pickling by
reference, and a Dask cluster of two worker processes: every result is the
bits of one call."""
import multiprocessing
import os
import pickle
import sys
import threading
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


def test_the_gil_is_released_while_tiles_are_transformed():
    # With a long switch interval no thread takes the GIL from another: the
    # main thread gets it back while the call is still running only if the
    # call released it.
    x = doubles((2048, 1024), 22)
    started, finished = threading.Event(), []

    def call():
        started.set()
        blockdct.forward(x, threads=1)
        finished.append(True)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(30)
    try:
        worker = threading.Thread(target=call)
        worker.start()
        started.wait()
        ran_during_the_call = not finished
    finally:
        sys.setswitchinterval(interval)
    worker.join()
    assert ran_during_the_call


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
    assert wait_for(pid, 10) == 0  # 2: other bits; "hung": the call never returned


def test_a_child_of_multiprocessing_fork_calls_after_its_parent_did():
    expected = bits(blockdct.forward(large, threads=0))
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    child = context.Process(target=child_result, args=(queue,))
    child.start()
    try:
        got = queue.get(timeout=10)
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
