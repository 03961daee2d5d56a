"""The README's Dask example as a user copies it: zarr in, map_blocks on a
local cluster of worker processes, zarr out. Its code is taken from the
README itself, with only the scheduler's address replaced by a local
cluster's, and the coefficients read back must be the bytes of one call."""
import os
import pathlib
import re

import numpy as np
import pytest

import blockdct
from conftest import bits, doubles

readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
address = 'Client("scheduler-host:8786")'


def example():
    """The README's Python block that reads and writes zarr with map_blocks."""
    for block in re.findall(r"```python\n(.*?)```", readme.read_text(), re.S):
        if "from_zarr" in block and "map_blocks(blockdct.forward" in block and "to_zarr" in block:
            return block
    pytest.fail(f"{readme} has no Python example that reads zarr, calls map_blocks and writes zarr")


def test_the_readme_dask_example_runs_as_written(tmp_path, monkeypatch):
    dask = pytest.importorskip("dask", reason="needs dask")
    da = pytest.importorskip("dask.array", reason="needs dask.array")
    distributed = pytest.importorskip("distributed", reason="needs dask.distributed")
    zarr = pytest.importorskip("zarr", reason="needs zarr")
    code = example()
    assert address in code, f"the README's example no longer connects with {address}"
    # The workers start in this folder, so that the example's relative
    # paths name the same stores in every process.
    monkeypatch.chdir(tmp_path)
    # Chunks that are not multiples of 8, so that the example's rechunk
    # matters; a second chunk along the stack and along the rows.
    # Written in this process: a cluster that is the default client by now
    # (the session's) has workers in another folder.
    images = doubles((20, 1040, 24), 31)
    with dask.config.set(scheduler="synchronous"):
        da.from_array(images, chunks=(3, 100, 20)).to_zarr("images.zarr")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    namespace = {"local_cluster": cluster}
    try:
        exec(compile(code.replace(address, "Client(local_cluster)"), str(readme), "exec"), namespace)
        workers = namespace["client"].run(os.getpid)
        assert len(workers) == 2 and os.getpid() not in workers.values()
    finally:
        if "client" in namespace:
            namespace["client"].close()
        cluster.close()
    written = zarr.open("coefficients.zarr", mode="r")[...]
    assert bits(written) == bits(blockdct.forward(images, axes=(1, 2)))
