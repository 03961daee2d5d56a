# The plug-ins, by name: each is gateways/<name>.cpp with its help file
# gateways/help/<name>.m. The builds, the tests and the help files' "See also"
# lines all take the names from here; a new plug-in is one more name.
#   BLOCKDCT_BLOCK_PLUGINS        one 8x8 block per call
#   BLOCKDCT_BLOCK_ARRAY_PLUGINS  every tile of an array per call (forward,
#                                 inverse); Octave gets these as oct-files
set(BLOCKDCT_BLOCK_PLUGINS cosfwd_reals cosinv_reals cosfwd_bytes cosinv_bytes)
set(BLOCKDCT_BLOCK_ARRAY_PLUGINS cosfwd_blocks cosinv_blocks)
set(BLOCKDCT_PLUGINS ${BLOCKDCT_BLOCK_PLUGINS} ${BLOCKDCT_BLOCK_ARRAY_PLUGINS})
