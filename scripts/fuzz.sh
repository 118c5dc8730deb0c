#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UBSan (clang-14), replays
# every saved finding under fuzz/regressions/<target>/, then fuzzes each target for
# ORVALIN_FUZZ_SECONDS (default 60) on a copy of its seed corpus. Exits non-zero on
# any crash, hang, leak or oversized allocation.
#   ORVALIN_FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   ORVALIN_FUZZ_TARGETS    targets to run (default: all six)
#   ORVALIN_FUZZ_JOBS       build jobs (default 2)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVALIN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${ORVALIN_FUZZ_SECONDS:-60}"
jobs="${ORVALIN_FUZZ_JOBS:-2}"
targets=(${ORVALIN_FUZZ_TARGETS:-fuzz_jetfile fuzz_readahead fuzz_statement fuzz_tsv fuzz_header fuzz_settings})

"$root/scripts/install-deps.sh"

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DORVALIN_FUZZ=ON -DORVALIN_TESTS=OFF -DORVALIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" fuzz_make_seeds

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024)
work="$(mktemp -d "${TMPDIR:-/tmp}/orvalin-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Seeds are written by our own Jet writer each time: catalogues stay out of the repository.
"$build/bin/fuzz_make_seeds" "$work/seeds" >/dev/null

failed=()
for target in "${targets[@]}"; do
  binary="$build/bin/$target"
  regressions="$root/fuzz/regressions/$target"
  log="$work/$target.log"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $target: replaying $(ls "$regressions" | wc -l) saved findings"
    if ! (cd "$work" && "$binary" "${limits[@]}" "$regressions"/*) >"$log" 2>&1; then
      tail -n 60 "$log"
      failed+=("$target (regression)")
      continue
    fi
  fi
  echo "== $target: fuzzing for ${seconds}s"
  corpus="$work/corpus-$target"
  # Findings land in the work folder first: the checkout gets a folder only for a real one.
  artifacts="$work/findings-$target"
  mkdir -p "$corpus" "$artifacts"
  cp -r "$work/seeds/$target/." "$corpus/"
  options=()
  corpora=("$corpus")
  case "$target" in
    fuzz_header | fuzz_readahead) options+=(-dict="$root/fuzz/jet.dict") ;;
    fuzz_statement) options+=(-dict="$root/fuzz/sql.dict") ;;
  esac
  if [ "$target" = fuzz_jetfile ]; then
    # The Access files run to 3 MB: without a larger limit libFuzzer would cut them at 1 MB.
    options+=(-dict="$root/fuzz/jet.dict" -max_len=4194304)
    # Files Access wrote, read from where they are kept (never copied here): libFuzzer
    # writes what it finds into the first folder only.
    shared="${ORVALIN_ACCESS_FILES:-$root/../shared/access-files}"
    if [ -d "$shared" ]; then
      echo "   with the Access files of $shared as further seeds"
      corpora+=("$shared")
    fi
  fi
  if (cd "$work" && "$binary" "${limits[@]}" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "${corpora[@]}") >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  else
    tail -n 60 "$log"
    # The failing input stays in fuzz/regressions/<target>/ and is replayed from now on.
    mkdir -p "$regressions"
    cp "$artifacts"/* "$regressions/" 2>/dev/null || true
    echo "!! $target found a fault; input kept in $regressions"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing: no findings"
