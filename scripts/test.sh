#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then one under ASan/UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

scripts/check-format.sh

# The tests of a tree whose labels match $3 and not $4 (either may be empty): the gesture tests,
# which a starved event loop makes drift, one at a time in two lines beside all the others, which
# yield the processor to them. Run alone, with every other test waiting, they left the other cores idle for
# their whole length. (ctest joins several -L, or several -LE, with "and", hence one of each.)
run_tests() {
  local dir=$1 timeout=$2 take=$3 leave=$4
  local rc=0 a b
  local -a both=() first=(-L '/connect/serial$') second=(-L '/serial$' -LE '/connect/serial$')
  local -a parallel_leave=(-LE '/serial$')
  if [ -n "$take" ]; then both+=(-L "$take"); fi
  if [ -n "$leave" ]; then
    first+=(-LE "$leave")
    second=(-L '/serial$' -LE "$leave|/connect/serial\$")
    parallel_leave=(-LE "$leave|/serial\$")
  fi
  # Two of them at a time, the connect screen's and the others.
  ctest --test-dir "$dir" --timeout "$timeout" "${both[@]}" "${first[@]}" > "$dir/serial-a.log" 2>&1 &
  a=$!
  ctest --test-dir "$dir" --timeout "$timeout" "${both[@]}" "${second[@]}" > "$dir/serial-b.log" 2>&1 &
  b=$!
  nice -n 19 ctest --test-dir "$dir" -j "$jobs" --timeout "$timeout" "${both[@]}" "${parallel_leave[@]}" || rc=$?
  wait "$a" || rc=$?
  wait "$b" || rc=$?
  cat "$dir/serial-a.log" "$dir/serial-b.log"
  return "$rc"
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cmake --build build --target all_qmllint
run_tests build 600 '' ''
# Each test program holds the whole library; the passed ones make room for the sanitizer build's
# (a later run links them again from the objects kept).
rm -f build/bin/t_*

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARLIX_SANITIZE=ON -DHARLIX_APP=OFF
# All of the sanitizer build's test programs at once outgrew the disk (each holds the whole library,
# about 200 MB): they are linked and run a group at a time, a group's deleted once it has passed.
# A group: the test targets matching $1 and not $2, then the tests whose labels match $3 and not $4.
asan_group() {
  local take=$1 leave=$2
  local targets
  targets=$(ninja -C build-asan -t targets all | sed -n 's/^\(t_[A-Za-z0-9_]*\): phony$/\1/p' |
    grep -v '_autogen' | grep -E "$take" | grep -Ev "$leave")
  # shellcheck disable=SC2086  # one target per word
  cmake --build build-asan -j "$jobs" --target $targets
  run_tests build-asan 900 "$3" "$4"
  rm -f build-asan/bin/t_*
}
asan_group '^t_features_vpn_' '^$' '^features/vpn(/|$)' ''
asan_group '^t_features_' '^t_features_vpn_' '^features(/|$)' '^features/vpn(/|$)'
asan_group '^t_vpn_core_' '^$' '^vpn_core(/|$)' ''
# The rest, and any test without a label: a program left out of every group would show here as
# not built.
asan_group '^t_' '^t_(features|vpn_core)_' '' '^(features|vpn_core)(/|$)'
