# The plug-ins, by name: each is gateways/<name>.cpp, and each forward and
# inverse pair cosfwd_<pair>, cosinv_<pair> has its help files' template
# gateways/help/cos_<pair>.m.in. The builds, the tests and the help files'
# "See also" lines all take the names from here; a new plug-in is one more name.
set(BLOCKDCT_PLUGINS cosfwd_reals cosinv_reals cosfwd_bytes cosinv_bytes cosfwd_blocks cosinv_blocks)
# Of these, the whole-array ones (every tile of an array per call; forward,
# inverse), which the CMake build gives Octave as oct-files, and the others,
# one 8x8 block per call.
set(BLOCKDCT_BLOCK_ARRAY_PLUGINS cosfwd_blocks cosinv_blocks)
set(BLOCKDCT_BLOCK_PLUGINS ${BLOCKDCT_PLUGINS})
list(REMOVE_ITEM BLOCKDCT_BLOCK_PLUGINS ${BLOCKDCT_BLOCK_ARRAY_PLUGINS})
