#!/usr/bin/env bash
# End-to-end comparisons, with hyperfine for time and /usr/bin/time -v for
# peak memory (one extra run each):
#   1. tavrel vs ebook-convert alone with tavrel's arguments, on Calibre's
#      quick-start guide and on the largest generated corpus book: tavrel's
#      own share is the difference;
#   2. tavrel vs pandoc's self-contained HTML of the same EPUB;
#   3. tavrel's post-processing alone on a large synthetic HTMLZ (200 MB of
#      images, 20 MB of HTML) through the ebook-convert test double, vs the
#      floor `unzip -p | base64 > /dev/null`.
# Results go to build/bench-compare/ (hyperfine JSON, time -v logs,
# results.json, summary.txt, chart.png).
#
#   bench/compare.sh [tavrel binary]     # default build/release/src/tavrel
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/build/bench-compare
mkdir -p "$out"
tavrel=${1:-}
if [[ -z $tavrel ]]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF \
    -DTAVREL_BENCHMARKS=OFF >/dev/null
  ninja -C "$root/build/release" tavrel >/dev/null
  tavrel=$root/build/release/src/tavrel
fi
fake=$root/tests/e2e/fake_ebook_convert.py
runs=${BENCH_RUNS:-5}
calibre_args=(-vv --margin-top=0 --margin-bottom=0 --margin-left=0 --margin-right=0
              --minimum-line-height=0)
scratch=$(mktemp -d /var/tmp/tavrel-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# pandoc 2.19 and later say --embed-resources; older ones --self-contained.
pandoc_embed=--self-contained
if pandoc --help 2>/dev/null | grep -q -- --embed-resources; then pandoc_embed=--embed-resources; fi

peak_rss() {  # label, command...: one run under time -v, peak RSS in kB to $out/<label>.time
  local label=$1
  shift
  /usr/bin/time -v -o "$out/$label.time" "$@" >/dev/null 2>&1
}

books=()
if [[ -f /usr/share/calibre/quick_start/eng.epub ]]; then
  books+=(/usr/share/calibre/quick_start/eng.epub)
fi
if [[ -f $root/tests/corpus/make_epubs.py ]]; then
  (cd "$root/tests/corpus" && python3 make_epubs.py "$scratch/corpus" >/dev/null)
  # The largest book, under a name without spaces for hyperfine's command lines.
  largest=$(ls -S "$scratch"/corpus/*.epub | head -n 1)
  cp "$largest" "$scratch/corpus.epub"
  echo "corpus book: $(basename "$largest")"
  books+=("$scratch/corpus.epub")
fi

for book in "${books[@]}"; do
  name=$(basename "$book" .epub)
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/e2e-$name.json" \
    -n tavrel "$tavrel -f -o $scratch/$name.html $book" \
    -n ebook-convert "ebook-convert $book $scratch/$name.htmlz ${calibre_args[*]}" \
    -n pandoc "pandoc -s $pandoc_embed $book -o $scratch/$name.pandoc.html"
  peak_rss "rss-$name-tavrel" "$tavrel" -f -o "$scratch/$name.html" "$book"
  peak_rss "rss-$name-ebook-convert" ebook-convert "$book" "$scratch/$name.htmlz" "${calibre_args[@]}"
  peak_rss "rss-$name-pandoc" pandoc -s "$pandoc_embed" "$book" -o "$scratch/$name.pandoc.html"
  stat -c %s "$scratch/$name.html" >"$out/size-$name.txt"
done

# Post-processing alone: the double copies a prepared HTMLZ.
python3 "$root/bench/make_synthetic_htmlz.py" "$scratch/synthetic.htmlz" 200 20
printf '{"htmlz": "%s"}' "$scratch/synthetic.htmlz" >"$scratch/synthetic.epub"
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/post.json" \
  -n tavrel "$tavrel --ebook-convert $fake -f -o $scratch/synthetic.html $scratch/synthetic.epub" \
  -n double "$fake $scratch/synthetic.epub $scratch/copy.htmlz" \
  -n floor "sh -c 'unzip -p $scratch/synthetic.htmlz | base64 > /dev/null'"
peak_rss rss-post-tavrel "$tavrel" --ebook-convert "$fake" -f -o "$scratch/synthetic.html" \
  "$scratch/synthetic.epub"
peak_rss rss-post-floor sh -c "unzip -p $scratch/synthetic.htmlz | base64 > /dev/null"
stat -c %s "$scratch/synthetic.html" >"$out/size-post.txt"

python3 "$root/bench/summarise.py" "$out"
