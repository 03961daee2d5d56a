"""The identity table through the Python package: reads the input blocks
that identity_table wrote, writes the outputs in the same layout.
usage: <python with blockdct> python_outputs.py INPUTS OUTPUTS

Each block is the MATLAB matrix X = reshape(block, 8, 8); the double
blocks go in as one N x 8 x 8 stack (axes (1, 2)) read through a transposed
view of the file's data, the byte blocks as uint8 tiles side by side in one
8 x 8N array."""
import sys

import numpy as np

import blockdct

double_blocks = 256
data = np.fromfile(sys.argv[1], dtype="<f8").astype(np.float64)
blocks = data.reshape(-1, 8, 8)  # blocks[n, j, i] = X_n(i+1, j+1)
reals = blocks[:double_blocks].transpose(0, 2, 1)
byte_tiles = blocks[double_blocks:].transpose(2, 0, 1).astype(np.uint8).reshape(8, -1)  # [i, 8n+j]

out = np.empty((len(blocks), 2, 8, 8))  # out[n, direction, j, i]: each output in column order
for direction, transform in enumerate((blockdct.forward, blockdct.inverse)):
    out[:double_blocks, direction] = transform(reals, axes=(1, 2)).transpose(0, 2, 1)
    y = transform(byte_tiles).reshape(8, -1, 8)  # y[i, n, j]
    out[double_blocks:, direction] = y.transpose(1, 2, 0)
out.astype("<f8").tofile(sys.argv[2])
