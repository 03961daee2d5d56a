# blockdct_source_date(SOURCE OUT): the time that stands for the source tree
# in what is made from it (archive member times, the Octave package's Date),
# in seconds since 1970: SOURCE_DATE_EPOCH when set; else the time that
# `git archive` wrote into cmake/SourceDate.txt (a source archive, which has
# no .git); else the time of the commit checked out in SOURCE. A tree with
# none of them has no time of its own: OUT is then defined and empty, and the
# caller takes the time of the build.
function(blockdct_source_date source out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  # A checkout holds the file's placeholder, which no digit line matches.
  set(epoch "")
  if(EXISTS ${source}/cmake/SourceDate.txt)
    file(STRINGS ${source}/cmake/SourceDate.txt epoch REGEX "^[0-9]+$" LIMIT_COUNT 1)
  endif()
  if(NOT epoch)
    execute_process(COMMAND git -C ${source} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
      set(epoch "")
    endif()
  endif()
  # Quoted: an unquoted empty value would unset the caller's variable.
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()
