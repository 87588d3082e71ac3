#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then one under ASan/UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

scripts/check-format.sh

# The tests of a tree: the gesture tests, which a starved event loop makes drift, one at a time in
# two lines (the connect screen's and the others) beside all the others, which yield the processor
# to them. Run alone, with every other test waiting, they left the other cores idle for their whole
# length. (ctest joins several -L, or several -LE, with "and", hence one of each.)
run_tests() {
  local dir=$1 timeout=$2
  local rc=0 a b
  ctest --test-dir "$dir" --timeout "$timeout" -L '/connect/serial$' > "$dir/serial-a.log" 2>&1 &
  a=$!
  ctest --test-dir "$dir" --timeout "$timeout" -L '/serial$' -LE '/connect/serial$' > "$dir/serial-b.log" 2>&1 &
  b=$!
  nice -n 19 ctest --test-dir "$dir" -j "$jobs" --timeout "$timeout" -LE '/serial$' || rc=$?
  wait "$a" || rc=$?
  wait "$b" || rc=$?
  cat "$dir/serial-a.log" "$dir/serial-b.log"
  return "$rc"
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cmake --build build --target all_qmllint
run_tests build 600
# The sanitizer tree takes about 6 GB beside this one (3.5 GB); on a fuller disk this tree goes once
# its tests have passed, and the next run builds it again.
avail=$(df -Pm . | awk 'NR == 2 { print $4 }')
if [ "$avail" -lt 9000 ]; then
  echo "only ${avail} MB free: removing the normal build tree to make room for the sanitizer build"
  rm -rf build
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARLIX_SANITIZE=ON -DHARLIX_APP=OFF
# The test programs and what they start only: the benchmarks and other tools, each holding the
# whole library under the sanitizers (over 200 MB a program), are built by the normal tree.
targets=$(ninja -C build-asan -t targets all | sed -n 's/^\(t_[A-Za-z0-9_]*\): phony$/\1/p' | grep -v '_autogen')
# shellcheck disable=SC2086  # one target per word
cmake --build build-asan -j "$jobs" --target $targets
run_tests build-asan 900
