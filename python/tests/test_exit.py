"""An interpreter that ends while its daemon threads are inside calls, or
while a thread pool's calls are queued, exits cleanly: status 0, nothing on
stderr, no hang. Each script is run many times, a few at once, so that the
exit meets the calls at many points: in the worker pool, and on the way back
into Python, where a daemon thread that returns after finalization is ended
by Python and the call's references must be let go of, not released
(releasing the last one of an array with a __del__ runs Python code without
the GIL)."""
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

DAEMON_THREADS = """
import threading, time
import numpy as np
import blockdct
x = np.zeros((4096, 4096))
def loop():
    while True:
        blockdct.forward(x, threads=64)
for _ in range(3):
    threading.Thread(target=loop, daemon=True).start()
time.sleep({delay})
"""

TRACKED_INPUTS = """
import threading, time
import numpy as np
import blockdct
class Tracked(np.ndarray):
    def __del__(self):
        pass
class Source:
    def __array__(self, dtype=None):
        return np.zeros((1024, 1024)).view(Tracked)
def loop():
    while True:
        blockdct.forward(Source(), threads=1)
for _ in range(3):
    threading.Thread(target=loop, daemon=True).start()
time.sleep({delay})
"""

POOL_THEN_SYSTEM_EXIT = """
from multiprocessing.pool import ThreadPool
import time
import numpy as np
import blockdct
x = np.zeros((1024, 1024))
ThreadPool(4).map_async(lambda a: blockdct.forward(a, threads=8), [x] * 400)
time.sleep({delay})
raise SystemExit(0)
"""


def clean(stderr, pool_noise):
    """Nothing on stderr; with pool_noise, only the tracebacks that
    multiprocessing's own threads print when CPython (3.9 here) closes the
    pool's pipe under them at exit, nothing of a process in trouble."""
    if not pool_noise:
        return not stderr
    return not any(sign in stderr for sign in ("terminate called", "Fatal Python error", "Segmentation", "Aborted"))


def run(script, pool_noise):
    try:
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "hung"
    if done.returncode == 0 and clean(done.stderr, pool_noise):
        return None
    return f"status {done.returncode}: {done.stderr[-500:]}"


@pytest.mark.parametrize("script, pool_noise", [(DAEMON_THREADS, False), (TRACKED_INPUTS, False),
                                                (POOL_THEN_SYSTEM_EXIT, True)],
                         ids=["daemon-threads", "inputs-with-del", "thread-pool"])
def test_the_interpreter_exits_cleanly_with_calls_in_flight(script, pool_noise):
    scripts = [script.format(delay=0.005 * (k % 10 + 1)) for k in range(40)]
    with ThreadPoolExecutor(4) as pool:
        failures = [f for f in pool.map(lambda s: run(s, pool_noise), scripts) if f]
    assert not failures, f"{len(failures)} of {len(scripts)} runs: {failures[0]}"
