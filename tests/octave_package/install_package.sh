#!/usr/bin/env bash
# Installs the Octave package with pkg into an empty home, then in a fresh
# octave-cli loads it, checks that each plug-in resolves to the installed MEX
# file and that help finds its help text, and runs its tests (the %! blocks of
# its help file) from the installed copy, and the whole-array checks
# (block_array_tests.m: every class and shape, the errors as the oct-files
# give them, unloading at clear) on the installed MEX files; a whole-array
# plug-in's library and threads must be gone after clear all; last uninstalls
# it: nothing of it may remain on the load path or in the package list.
# usage: install_package.sh OCTAVE_CLI TARBALL HOME OCTAVE_TESTS_DIR PLUGIN...
set -uo pipefail
octave=$1 tarball=$2 home=$3 tests=$4
shift 4
names=$(printf "'%s', " "$@")
rm -rf "$home"
mkdir -p "$home"
export HOME=$home
run() { "$octave" --no-gui --norc --quiet --no-history --eval "$1"; }
failed=0

echo "=== pkg install $tarball"
run "pkg install -local '$tarball'" || failed=1

echo "=== pkg load blockdct; test each plug-in from the installed copy"
run "pkg load blockdct
names = {${names%, }};
ok = true;
for k = 1:numel(names)
  file = which(names{k});
  installed = strncmp(file, '$home', numel('$home')) && any(strcmp(file(end-3:end), {'.mex', '.oct'}));
  if (! installed) printf('FAILED: %s resolves to ''%s'', not to a plug-in under $home\n', names{k}, file); end
  documented = ! isempty(get_help_text(names{k}));
  if (! documented) printf('FAILED: help %s finds no help text\n', names{k}); end
  ok = ok && installed && documented && test(names{k});
end
exit(! ok)" || failed=1

echo "=== the whole-array checks on the installed MEX files"
run "pkg load blockdct
source('$tests/block_array_tests.m')" || failed=1

echo "=== clear all unloads the whole-array plug-ins: their library and threads are gone"
run "pkg load blockdct
tasks = @() numel(dir('/proc/self/task')) - 2;
mapped = @() ! isempty(strfind(fileread('/proc/self/maps'), 'cosfwd_blocks.mex'));
setenv('THREADS_BEFORE', num2str(tasks()));
Y = cosfwd_blocks(rand(512), 4);
setenv('STARTED', num2str(tasks() > str2double(getenv('THREADS_BEFORE')) && mapped()));
clear all
started = str2double(getenv('STARTED'));
before = str2double(getenv('THREADS_BEFORE'));
tasks = @() numel(dir('/proc/self/task')) - 2;
mapped = @() ! isempty(strfind(fileread('/proc/self/maps'), 'cosfwd_blocks.mex'));
gone = ! mapped() && tasks() == before;
if (! started) printf('FAILED: no workers, or the library not mapped, after a large call\\n'); end
if (! gone) printf('FAILED: after clear all, %d threads and the library mapped: %d\\n', tasks(), mapped()); end
exit(! (started && gone))" || failed=1

echo "=== pkg uninstall blockdct"
run "pkg uninstall -local blockdct
remaining = [pkg('list'), {}];
gone = isempty(remaining) && isempty(which('${1}'));
if (! gone) printf('FAILED: blockdct still installed or on the path\n'); end
exit(! gone)" || failed=1
[ "$failed" = 0 ] && echo "package checks passed"
[ "$failed" = 0 ]
