#!/usr/bin/env bash
# The package's tests on each supported CPython with numpy from PyPI, every
# version pinned in python/constraints.txt. Two steps, each a ctest test:
#
#   venvs.sh wheel SOURCE BUILD 3.X
#     builds the wheel for CPython 3.X once, as pip builds it for a user
#     (build isolation, the build's pins), from a copy of SOURCE, into
#     BUILD/python/matrix/cp3X/wheel, and downloads every wheel the test
#     venvs of that interpreter install into BUILD/python/matrix/cp3X/wheelhouse;
#     on CPython 3.13 (the newest) it also makes an editable install
#     (pip install -e) of a git repository made of that copy, in a venv of
#     its own: it must import from the copy, give the wheel's bits, and
#     leave `git status` clean;
#   venvs.sh test SOURCE BUILD 3.X numpy1|numpy2 [pytest arguments...]
#     makes a fresh venv BUILD/python/matrix/cp3X-numpyN/venv from that
#     wheel and wheelhouse alone (no index), against numpy 1.26 or numpy's
#     newest 2.x for that interpreter, and runs pytest there from outside
#     the source tree. The venv stays for the identity table.
#   venvs.sh interpreter 3.X
#     prints the interpreter's path;
#   venvs.sh list
#     prints every venv there is to test, one "3.X numpyN" a line: both
#     majors for 3.9-3.12, numpy 2.x alone for 3.13 (numpy 1.x has no wheels
#     for it). CMake registers these tests, and the identity table reads
#     these venvs.
#
# The interpreter is pyenv's newest 3.X.* ($(pyenv root)/versions), else
# python3.X on PATH. Exits 77 (skipped) when it is not found.
#
# One venv, cp313-numpy2, also gets current dask, distributed and zarr: the
# Dask tests run there with PyPI's releases, and with Debian's in the venv of
# run_in_venv.sh. Elsewhere they report skipped.
set -euo pipefail

dask_venv=cp313-numpy2
editable_minor=3.13

interpreter() { # interpreter 3.X: the path of a working CPython 3.X, or nothing
  local minor=$1 candidates=() p
  if command -v pyenv >/dev/null; then
    # pyenv's root is PYENV_ROOT, else under HOME, which a test may have
    # changed: then the folder that holds pyenv's own bin/.
    local root
    root=$(pyenv root)
    [ -d "$root/versions" ] || root=$(dirname "$(dirname "$(readlink -f "$(command -v pyenv)")")")
    candidates+=($(ls -d "$root/versions/$minor".* 2>/dev/null | sort -V -r | sed "s|\$|/bin/python$minor|" || true))
  fi
  # On PATH this may be pyenv's shim, which answers only for the active version.
  command -v "python$minor" >/dev/null && candidates+=("$(command -v "python$minor")")
  for p in "${candidates[@]}"; do
    if [ -x "$p" ] && "$p" -c "import sys, venv; assert '%d.%d' % sys.version_info[:2] == '$minor'" 2>/dev/null; then
      "$p" -c 'import sys; print(sys.executable)'
      return
    fi
  done
}

majors_for() { # majors_for 3.X: the numpy majors tested on it
  if [ "$1" = 3.13 ]; then echo numpy2; else echo numpy2 numpy1; fi
}

step=$1
case $step in
  interpreter) interpreter "$2"; exit ;;
  list) for minor in 3.9 3.10 3.11 3.12 3.13; do for major in $(majors_for $minor); do echo "$minor $major"; done; done; exit ;;
esac
source=$(cd "$2" && pwd)
build=$(mkdir -p "$3" && cd "$3" && pwd)
minor=$4
shift 4
tag=cp${minor/./}
python=$(interpreter "$minor")
if [ -z "$python" ]; then
  echo "SKIPPED: no CPython $minor found (pyenv's versions/$minor.*, or python$minor on PATH)"
  exit 77
fi
# pip splits PIP_CONSTRAINT at white space, and the tree's path may hold
# some: the pins are read from a copy in a folder of the system's.
pins=$(mktemp -d "${TMPDIR:-/tmp}/blockdct-pins.XXXXXX")
trap 'rm -rf "$pins"' EXIT
constraints=$pins/constraints.txt
cp "$source/python/constraints.txt" "$constraints"
matrix=$build/python/matrix
# pip in a home of its own (see scripts/build.sh), shared by every venv of
# the build, so its cache is too.
export HOME=$build/python/home PIP_DISABLE_PIP_VERSION_CHECK=1
mkdir -p "$HOME"

# What pip is given for the venvs of one numpy major: the constraints file,
# and for numpy 1.x the file less its numpy lines and the one pin of numpy
# 1.x it names (pip refuses two pins of one package).
numpy1=$(sed -n 's/^# numpy 1\.x: *\(numpy==[^ ]*\)$/\1/p' "$constraints")
[ -n "$numpy1" ] || { echo "FAILED: $constraints names no '# numpy 1.x: numpy==...'"; exit 1; }
pins_for() { # pins_for numpy1|numpy2 FILE: write the constraints to FILE, print numpy's requirement
  if [ "$1" = numpy1 ]; then
    grep -v '^numpy[=<>!~; ]' "$constraints" >"$2"
    echo "$numpy1"
  else
    cp "$constraints" "$2"
    echo numpy
  fi
}
requirements_for() { # requirements_for VENV: what that venv installs beside numpy and the package
  echo pytest
  [ "$1" != "$dask_venv" ] || echo dask distributed zarr
}
majors=($(majors_for "$minor"))

# What the editable check compares: the version, where the module was
# imported from, and a digest of both transforms' bits.
bits_script='
import hashlib, numpy as np, blockdct
x = np.random.default_rng(3).standard_normal((64, 48, 16)) * 1e3
y = blockdct.forward(x).tobytes() + blockdct.inverse(x, axes=(1, 2), threads=1).tobytes()
print(blockdct.__version__, hashlib.sha256(y).hexdigest(), blockdct._blockdct.__file__)'

editable() { # editable DIR: the editable install's check, in DIR/editable*
  local repo=$dir/editable-src venv=$dir/editable-venv wheel_venv=$dir/editable-wheel-venv
  rm -rf "$repo" "$venv" "$wheel_venv"
  mkdir -p "$repo"
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$repo" -xf -
  git -C "$repo" init -q
  git -C "$repo" add -A
  git -C "$repo" -c user.name=venvs.sh -c user.email=venvs.sh@localhost commit -q -m "the tree"
  "$python" -m venv "$venv"
  "$python" -m venv "$wheel_venv"
  local numpy
  numpy=$(pins_for numpy2 "$dir/constraints-editable.txt")
  (cd "$repo" && PIP_CONSTRAINT=$constraints "$venv/bin/pip" install --quiet -e .)
  "$wheel_venv/bin/pip" install --quiet --no-index --find-links "$dir/wheelhouse" \
    -c "$dir/constraints-editable.txt" "$numpy" "$dir"/wheel/blockdct-*.whl
  local outside got want
  outside=$(mktemp -d)
  got=$(cd "$outside" && "$venv/bin/python" -c "$bits_script")
  want=$(cd "$outside" && "$wheel_venv/bin/python" -c "$bits_script")
  rm -rf "$outside"
  echo "editable: $got"
  echo "wheel:    $want"
  local dirty
  dirty=$(git -C "$repo" status --porcelain)
  if [[ ${got% *} != "${want% *}" || ${got##* } != "$repo/python/blockdct/"* || -n $dirty ]]; then
    echo "FAILED: the editable install (other bits, not imported from $repo/python, or git status: $dirty)"
    exit 1
  fi
  rm -rf "$repo" "$venv" "$wheel_venv"
}

case $step in
wheel)
  dir=$matrix/$tag
  rm -rf "$dir"
  mkdir -p "$dir/src"
  # A copy of the tree: the build writes under its build/python, which
  # builds for other interpreters running at the same time share.
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$dir/src" -xf -
  "$python" -m venv "$dir/tools"
  PIP_CONSTRAINT=$constraints "$dir/tools/bin/pip" wheel --quiet --no-deps -w "$dir/wheel" "$dir/src"
  for major in "${majors[@]}"; do
    numpy=$(pins_for "$major" "$dir/constraints-$major.txt")
    "$dir/tools/bin/pip" download --quiet --only-binary :all: -d "$dir/wheelhouse" \
      -c "$dir/constraints-$major.txt" "$numpy" $(requirements_for "$tag-$major")
  done
  rm -rf "$dir/src"
  ls "$dir/wheel"
  [ "$minor" != "$editable_minor" ] || editable
  ;;
test)
  major=$1
  shift
  case $major in numpy1|numpy2) ;; *) echo "usage: venvs.sh test SOURCE BUILD 3.X numpy1|numpy2" >&2; exit 2 ;; esac
  if [[ ! " ${majors[*]} " == *" $major "* ]]; then
    echo "FAILED: $major is not tested on CPython $minor (venvs.sh list)"
    exit 2
  fi
  dir=$matrix/$tag
  wheel=$(ls "$dir"/wheel/blockdct-*.whl 2>/dev/null | head -n 1)
  [ -n "$wheel" ] || { echo "FAILED: no wheel in $dir/wheel (the test python_${tag}_wheel makes it)"; exit 1; }
  venv=$matrix/$tag-$major/venv
  rm -rf "$venv"
  "$python" -m venv "$venv"
  numpy=$(pins_for "$major" "$matrix/$tag-$major/constraints.txt")
  "$venv/bin/pip" install --quiet --no-index --find-links "$dir/wheelhouse" \
    -c "$matrix/$tag-$major/constraints.txt" "$numpy" $(requirements_for "$tag-$major") "$wheel"
  "$venv/bin/python" -c 'import sys, numpy; print("CPython", sys.version.split()[0], "numpy", numpy.__version__)'
  outside=$(mktemp -d)
  trap 'rm -rf "$outside" "$pins"' EXIT
  cd "$outside"
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$source/python/tests" "$@"
  ;;
*)
  echo "usage: venvs.sh wheel|test|interpreter ..." >&2
  exit 2
  ;;
esac
