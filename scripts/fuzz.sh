#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on a copy of its seed corpus.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 30 seconds, targets scan and options)
# A crash or a violated property stops the target; its input is kept in the artifacts
# directory the script names, and the script fails. New corpus entries stay in the copy.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scan options)

clang="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$clang" ]; then
  echo "fuzz: clang++ is not installed; fuzzing skipped" >&2
  exit 0
fi

# The fuzzer's runtime comes with libclang-rt-14-dev on Debian, apart from clang itself.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
  "$clang" -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  echo "fuzz: clang cannot link libFuzzer (install libclang-rt-14-dev); fuzzing skipped" >&2
  exit 0
fi

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARWICK_FUZZ=ON -DBUILD_TESTING=OFF -DTESSARWICK_WERROR=ON >/dev/null
cmake --build "$build" -j2 >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/tessarwick-fuzz-XXXXXX")"
status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target-corpus" "$work/$target-artifacts"
  cp fuzz/corpus/"$target"/* "$work/$target-corpus/"
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$target-artifacts/")
  case "$target" in
    scan) options+=(-max_len=26000) ;;
    options) options+=(-dict=fuzz/options.dict) ;;
  esac
  echo "=== fuzz $target for ${seconds}s"
  if "$build/fuzz/tessarwick_${target}_fuzzer" "${options[@]}" "$work/$target-corpus" >"$work/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+[[:space:]]+DONE)' "$work/$target.log" || true
  else
    status=1
    tail -n 40 "$work/$target.log"
    echo "fuzz $target FAILED; inputs in $work/$target-artifacts" >&2
  fi
done
if [ "$status" = 0 ]; then rm -rf "$work"; fi
exit "$status"
