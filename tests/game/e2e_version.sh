#!/usr/bin/env bash
# talemill -v -? prints the version line and the help text, ends with exit code
# 0 at once, and makes nothing in the temporary folder.
# Usage: e2e_version.sh <talemill binary> <build folder>
set -u
bin="$1"
work="$(mktemp -d "${2:-/tmp}/e2e_version.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/run"
fail() { echo "FAIL: $*"; exit 1; }

cd "$work/run"
TMPDIR="$work/tmp" TEMP="$work/tmp" TMP="$work/tmp" SDL_VIDEODRIVER=dummy \
  timeout 60 "$bin" -v -? </dev/null >"$work/out.txt" 2>"$work/err.txt"
rc=$?
[ "$rc" -eq 0 ] || { cat "$work/err.txt"; fail "exit code $rc, expected 0"; }

out="$(tr -d '\r' <"$work/out.txt")"
first="$(printf '%s\n' "$out" | head -n 1)"
[ "$first" = "TALEMILL wip 20090325.2613 gfx_sdl2 music_sdl2_mixer Linux" ] ||
  fail "first line is '$first'"
version_end="$(printf '%s\n' "$out" | grep -n -- '^-? -help ' | cut -d: -f1)"
[ -n "$version_end" ] || fail "no help text"
[ "$version_end" -gt 1 ] || fail "help text before the version line"
for line in "-v -version         Show version and build info" \
            "-z -zoom [1|2|3]    Scale screen to 1x 2x or 3x normal size (2x default)" \
            "-s -smooth          Enable smoothing filter for zoom modes (default off)"; do
  printf '%s\n' "$out" | grep -qxF -- "$line" || fail "missing help line: $line"
done

[ -z "$(ls -A "$work/tmp")" ] || { ls -la "$work/tmp"; fail "the temporary folder is not empty"; }
[ "$(ls -A "$work/run")" = "g_debug.txt" ] || { ls -la "$work/run"; fail "unexpected files in the current folder"; }
tr -d '\r' <"$work/run/g_debug.txt" | grep -qxF "TALEMILL wip 20090325.2613 gfx_sdl2 music_sdl2_mixer Linux" ||
  fail "version line not in the debug log"
echo "PASS"
