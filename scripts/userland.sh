#!/usr/bin/env bash
# A Debian userland of the release checks (scripts/check_release.sh), made
# with debootstrap from Debian's archive and kept for later runs:
#   userland.sh make DIR SUITE
#     makes DIR (once: again only when its package list changes, or after
#     rm -rf DIR) for SUITE, bullseye (Debian 11) or sid (Debian unstable),
#     with what that suite's checks install from Debian; then gives it the
#     host's name server and certificate authorities (the file PIP_CERT
#     names, else the host's bundle), so that pip there reaches PyPI as pip
#     here does.
#   userland.sh run DIR FOLDER COMMAND...
#     runs COMMAND in DIR as root, with FOLDER at /check (its working
#     directory, with HOME=/check/home and TMPDIR=/check/tmp), /proc and a
#     fresh /dev/shm. The mounts live in a mount namespace of the command's
#     own, which ends with it: nothing stays mounted however it ends, and
#     runs at the same time do not see each other's /check.
# Needs root, debootstrap and unshare. BLOCKDCT_DEBIAN_MIRROR names the
# archive (default http://deb.debian.org/debian).
set -euo pipefail
step=${1:-}

# Each suite's packages from Debian: bullseye's Octave with its GCC, what
# the test hosts build with (googletest; CMake comes from PyPI, as bullseye's
# is older than the tree needs), its Python; sid's Python 3.14 and 3.15 and
# its numpy for them.
packages() {
  case $1 in
    bullseye) echo octave liboctave-dev g++ make libgtest-dev libgmock-dev python3 python3-venv ca-certificates ;;
    sid) echo python3.14 python3.14-venv python3.15 python3.15-venv python3-numpy ca-certificates ;;
    *) echo "userland.sh: no suite $1 (bullseye or sid)" >&2; exit 2 ;;
  esac
}

# The environment of a command in the userland: nothing of the caller's but
# what reaches PyPI.
enter() { # enter ROOT FOLDER COMMAND...: COMMAND in ROOT with FOLDER at /check
  local root=$1 folder=$2 env=(PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME=/check/home TMPDIR=/check/tmp
    PIP_CERT=/etc/ssl/certs/ca-certificates.crt PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
    DEBIAN_FRONTEND=noninteractive) name
  shift 2
  for name in PIP_INDEX_URL PIP_EXTRA_INDEX_URL PIP_DEFAULT_TIMEOUT http_proxy https_proxy no_proxy \
    HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -z "${!name:-}" ] || env+=("$name=${!name}")
  done
  mkdir -p "$folder/home" "$folder/tmp"
  unshare --mount --propagation private -- /bin/sh -c '
    root=$1 folder=$2
    shift 2
    mount -t proc proc "$root/proc" && mount -t tmpfs -o mode=1777 shm "$root/dev/shm" &&
      mount --bind "$folder" "$root/check" || exit 1
    exec chroot "$root" /bin/sh -c "cd /check && exec \"\$@\"" sh "$@"' sh "$root" "$folder" env -i "${env[@]}" "$@"
}

# The host's name server and certificate authorities, and its apt settings
# of how to reach the archive (no credentials: auth.conf.d stays behind).
trust_host() { # trust_host ROOT
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  mkdir -p "$1/etc/ssl/certs"
  cp "${PIP_CERT:-/etc/ssl/certs/ca-certificates.crt}" "$1/etc/ssl/certs/ca-certificates.crt"
  local f
  for f in /etc/apt/apt.conf.d/*; do
    if grep -q '^[^/#]*Acquire::' "$f" 2>/dev/null; then cp "$f" "$1/etc/apt/apt.conf.d/"; fi
  done
}

make_userland() { # make_userland DIR SUITE
  local dir=$1 suite=$2 want mirror=${BLOCKDCT_DEBIAN_MIRROR:-http://deb.debian.org/debian} cmake_pin=""
  # CMake for bullseye's test hosts: the tree's own pin of PyPI's cmake.
  [ "$suite" != bullseye ] || cmake_pin=$(grep -m1 '^cmake==' "$(dirname "$0")/../python/constraints.txt")
  want="$suite: $(packages "$suite")${cmake_pin:+ (PyPI: $cmake_pin)}"
  [ "$(id -u)" = 0 ] || { echo "userland.sh: debootstrap and chroot need root" >&2; exit 77; }
  for tool in debootstrap unshare chroot; do
    command -v "$tool" >/dev/null || { echo "userland.sh: no $tool (apt-get install debootstrap)" >&2; exit 77; }
  done
  mkdir -p "$(dirname "$dir")"
  exec 9>"$dir.lock"
  flock 9
  if [ "$(cat "$dir/.made" 2>/dev/null)" != "$want" ]; then
    echo "userland.sh: making $dir ($want)"
    rm -rf "$dir" "$dir.new"
    debootstrap --variant=minbase "$suite" "$dir.new" "$mirror" >"$dir.log" 2>&1 ||
      { tail -n 20 "$dir.log"; echo "userland.sh: debootstrap $suite failed ($dir.log)" >&2; exit 1; }
    mkdir -p "$dir.new/check"
    trust_host "$dir.new"
    enter "$dir.new" "$dir.new/tmp" /bin/sh -c "apt-get update -q &&
      apt-get install -y -q --no-install-recommends $(packages "$suite")" >>"$dir.log" 2>&1 ||
      { tail -n 20 "$dir.log"; echo "userland.sh: installing $suite's packages failed ($dir.log)" >&2; exit 1; }
    # Installing ca-certificates wrote the userland's own bundle.
    trust_host "$dir.new"
    if [ -n "$cmake_pin" ]; then
      enter "$dir.new" "$dir.new/tmp" /bin/sh -c "python3 -m venv /opt/cmake && /opt/cmake/bin/pip install -q $cmake_pin" \
        >>"$dir.log" 2>&1 || { tail -n 20 "$dir.log"; echo "userland.sh: pip install $cmake_pin failed ($dir.log)" >&2; exit 1; }
    fi
    rm -rf "$dir.new/tmp/home" "$dir.new/tmp/tmp"
    echo "$want" >"$dir.new/.made"
    mv "$dir.new" "$dir"
  fi
  trust_host "$dir"
}

case $step in
  make) [ $# = 3 ] || { echo "usage: userland.sh make DIR SUITE" >&2; exit 2; }; make_userland "$2" "$3" ;;
  run) [ $# -ge 4 ] || { echo "usage: userland.sh run DIR FOLDER COMMAND..." >&2; exit 2; }; enter "$2" "$(cd "$3" && pwd)" "${@:4}" ;;
  *) echo "usage: userland.sh make DIR SUITE | run DIR FOLDER COMMAND..." >&2; exit 2 ;;
esac
