#!/usr/bin/env bash
# Builds the raw PDF layer natively with clang (address and undefined-behaviour sanitizers), runs
# its unit tests there, then fuzzes the reader for a bounded time.
# usage: fuzz.sh [seconds]   (default 60; the findings corpus stays in build/native/corpus)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
secs="${1:-60}"
out="$ROOT/build/native"
cmake -S "$ROOT/tests/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" >/dev/null
"$out/post_tests_native" --gtest_brief=1
# Seeds: the small generated fixtures (when built) and a few hand-written edge cases.
seeds="$out/seeds"
mkdir -p "$seeds" "$out/corpus"
fixtures="${VARNEL_FIXTURES:-$ROOT/build/x86_64/fixtures}"
[[ -d "$fixtures" ]] && find "$fixtures" -maxdepth 1 -name '*.pdf' -size -64k -exec cp {} "$seeds/" \;
printf '%%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Annots [<< /A << /S /URI /URI (Varnelgoto:0) >> >>] >>\nendobj\n4 0 obj\n<< /Length 5 0 R >>\nstream\nabc\nendstream\nendobj\n5 0 obj\n3\nendobj\nxref\n0 6\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n0000000202 00000 n \n0000000254 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /ID [(a)(a)] >>\nstartxref\n272\n%%%%EOF\n' > "$seeds/handmade.pdf"
"$out/post_fuzz" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -dict="$ROOT/tests/fuzz/post.dict" -artifact_prefix="$out/" -print_final_stats=1 \
  "$out/corpus" "$seeds" 2>&1 | tail -n 6
