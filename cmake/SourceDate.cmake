# blockdct_source_date(SOURCE OUT): the time that stands for the source tree
# in what is made from it (archive member times, the Octave package's Date),
# in seconds since 1970: SOURCE_DATE_EPOCH when set, else the time of the
# commit checked out in SOURCE. A tree without either has no time of its own:
# OUT is then empty and the caller takes the time of the build.
function(blockdct_source_date source out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND git -C ${source} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()
