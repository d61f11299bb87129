#!/bin/bash
# Tests of the Windows build under wine, one per subcommand, run by CTest:
#   prefix                       make the run's wine prefix (about 10 s; once per test run)
#   files  EXE NATIVE SUMS_CRLF  20 files with CR LF matching SUMS_CRLF, equal to NATIVE's without CR;
#                                a second run over them, and a run into a new folder, match as well;
#                                so do runs of 1, 2 and 10 threads
#   directory EXE                a directory where .43.out must go: status 1, the message and the
#                                files before it only, with 1, 4 and 10 threads
#   rand DUMP_EXE NATIVE_DUMP    the platform's rand() and the program's layer print the same
# Needs WINE (the loader) and WINEPREFIX in the environment. Exit 77 means skipped.
set -euo pipefail
what=$1
shift
[ -x "${WINE:-}" ] || { echo "skipped: no wine loader (install Debian's wine64)"; exit 77; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

case $what in
prefix)
  rm -rf "$WINEPREFIX" "$HOME"
  mkdir -p "$HOME"
  "$WINE" wineboot --init >"$work/log" 2>&1 || { cat "$work/log"; fail "wineboot"; }
  ;;
files)
  exe=$1 native=$2 sums=$3
  mkdir "$work/win" "$work/native"
  (cd "$work/win" && "$WINE" "$exe" >"$work/out" 2>"$work/err") || fail "status $?"
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "printed: $(cat "$work/out" "$work/err")"
  (cd "$work/native" && "$native")
  names=$(cd "$work/win" && ls -A | tr '\n' ' ')
  want=$(cd "$work/native" && ls -A | tr '\n' ' ')
  [ "$names" = "$want" ] && [ "$(echo "$names" | wc -w)" = 20 ] || fail "files: $names"
  (cd "$work/win" && sha256sum --quiet -c "$sums") || fail "sums differ from the CR LF reference"
  for f in $names; do
    tr -d '\r' <"$work/win/$f" | cmp -s - "$work/native/$f" || fail "$f without CR differs from the native file"
    [ "$(tr -cd '\r' <"$work/win/$f" | wc -c)" = "$(tr -cd '\n' <"$work/win/$f" | wc -c)" ] ||
      fail "$f: not every line ends in CR LF"
  done
  # The common case: a folder that already holds the 20 files (replaced by the program's own move).
  echo stale >"$work/win/.50.out"
  (cd "$work/win" && "$WINE" "$exe" >"$work/out" 2>"$work/err") || fail "second run: status $? $(cat "$work/err")"
  [ "$(cd "$work/win" && ls -A | tr '\n' ' ')" = "$names" ] || fail "second run left: $(ls -A "$work/win")"
  (cd "$work/win" && sha256sum --quiet -c "$sums") || fail "second run: sums differ from the CR LF reference"
  # An output folder with missing parents, named with Windows separators.
  (cd "$work" && "$WINE" "$exe" 'made\new' >"$work/out" 2>"$work/err") || fail "folder run: status $? $(cat "$work/err")"
  (cd "$work/made/new" && sha256sum --quiet -c "$sums") || fail "folder run: sums differ from the CR LF reference"
  # The default above is the machine's hardware threads; then one, two and ten.
  for j in 1 2 10; do
    (cd "$work" && "$WINE" "$exe" -j $j "j$j" >"$work/out" 2>"$work/err") || fail "-j $j: status $? $(cat "$work/err")"
    [ "$(cd "$work/j$j" && ls -A | tr '\n' ' ')" = "$names" ] || fail "-j $j left: $(ls -A "$work/j$j")"
    (cd "$work/j$j" && sha256sum --quiet -c "$sums") || fail "-j $j: sums differ from the CR LF reference"
  done
  ;;
directory)
  exe=$1
  for j in 1 4 10; do
    mkdir "$work/d$j" "$work/d$j/.43.out"
    status=0
    (cd "$work/d$j" && "$WINE" "$exe" -j $j >"$work/out" 2>"$work/err") || status=$?
    [ "$status" = 1 ] || fail "-j $j: status $status"
    msg=$(tr -d '\r' <"$work/err")
    [ "$msg" = "test_case5: cannot write .43.out: Is a directory" ] || fail "-j $j: message: $msg"
    [ "$(cd "$work/d$j" && ls -A | tr '\n' ' ')" = ".41.in .41.out .42.in .42.out .43.in .43.out " ] ||
      fail "-j $j: files: $(ls -A "$work/d$j")"
  done
  ;;
rand)
  dump=$1 native=$2
  "$WINE" "$dump" | tr -d '\r' >"$work/platform"
  "$native" >"$work/layer"
  [ "$(wc -l <"$work/platform")" = 1000001 ] || fail "platform dump has $(wc -l <"$work/platform") lines"
  [ "$(head -1 "$work/platform")" = 32767 ] || fail "RAND_MAX is $(head -1 "$work/platform")"
  cmp "$work/platform" "$work/layer" || fail "the layer's sequence differs from the platform's rand()"
  ;;
*)
  fail "unknown test $what"
  ;;
esac
echo "ok"
