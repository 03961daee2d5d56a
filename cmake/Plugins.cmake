# The plug-ins, by name: each is gateways/<name>.cpp with its help file
# gateways/help/<name>.m. The builds, the tests and the help files' "See also"
# lines all take the names from here; a new plug-in is one more name.
set(BLOCKDCT_PLUGINS cosfwd_reals cosinv_reals cosfwd_bytes cosinv_bytes)
