#!/usr/bin/env bash
# Installs the Octave package with pkg into an empty home, then in a fresh
# octave-cli loads it, checks that each plug-in resolves to the installed MEX
# file and that help finds its help text, and runs its tests (the %! blocks of
# its help file) from the installed copy; last uninstalls it: nothing of it
# may remain on the load path or in the package list.
# usage: install_package.sh OCTAVE_CLI TARBALL HOME PLUGIN...
set -uo pipefail
octave=$1 tarball=$2 home=$3
shift 3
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

echo "=== pkg uninstall blockdct"
run "pkg uninstall -local blockdct
remaining = [pkg('list'), {}];
gone = isempty(remaining) && isempty(which('${1}'));
if (! gone) printf('FAILED: blockdct still installed or on the path\n'); end
exit(! gone)" || failed=1
[ "$failed" = 0 ] && echo "package checks passed"
[ "$failed" = 0 ]
