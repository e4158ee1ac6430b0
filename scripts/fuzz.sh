#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (QUELMAR_FUZZ_SECONDS, 20 by default). A finding makes the run fail: every sanitizer
# stops at its first report, and a log that holds a UBSan report fails the run even if the
# fuzzer itself ended well.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/native/fuzz"
seconds="${QUELMAR_FUZZ_SECONDS:-20}"
mkdir -p "$out"
cd "$root"

# The favourites file reader and what it needs of the portable core.
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$root" \
  fuzz/favourites_reader_fuzz.cpp feature_list/favourites_format.cpp catalogue/feature_row.cpp \
  support/text_convert.cpp support/gbk_convert_linux.cpp support/utf8.cpp \
  -o "$out/favourites_reader_fuzz"

scratch="$out/favourites_reader_corpus"
mkdir -p "$scratch"
status=0
"$out/favourites_reader_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=0 \
  -artifact_prefix="$out/" "$scratch" fuzz/corpus/favourites_reader 2>"$out/favourites_reader.log" || status=$?
if [ "$status" -ne 0 ] || grep -q "runtime error:" "$out/favourites_reader.log"; then
  tail -40 "$out/favourites_reader.log"
  echo "[fuzz] FAILED: favourites_reader_fuzz (exit status $status)" >&2
  exit 1
fi
tail -1 "$out/favourites_reader.log"
