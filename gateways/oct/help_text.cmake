# Writes the leading comment block of a help file (HELP_FILE) as a C++ string
# literal to OUTPUT, for an oct-file's compiled-in help.
file(READ ${HELP_FILE} content)
string(REGEX MATCH "^(%[^\n]*\n)+" block "${content}")
string(REGEX REPLACE "(^|\n)% ?" "\\1" text "${block}")
file(WRITE ${OUTPUT} "R\"blockdct_help(${text})blockdct_help\"\n")
