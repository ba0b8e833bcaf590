#!/usr/bin/env bash
# End-to-end comparisons, with hyperfine for time and /usr/bin/time -v for
# peak memory (one extra run each):
#   1. tavrel vs ebook-convert alone with tavrel's arguments, on Calibre's
#      quick-start guide and on the largest generated corpus book: tavrel's
#      own share is the difference;
#   2. tavrel vs pandoc's self-contained HTML of the same EPUB;
#   3. tavrel's post-processing alone on a large synthetic HTMLZ (200 MB of
#      images, 20 MB of HTML) through the ebook-convert test double, vs the
#      floor `unzip -p | base64 > /dev/null`, side by side in one run;
#   4. peak memory on a book that shows one 1 MB image 1000 times, and on
#      synthetic books of 10 MB, 100 MB, 1 GB and 4 GB (2 MB images, a tenth
#      of HTML): it should not grow with the book.
# With a baseline binary (an earlier build), 3 and 4 measure it too, in the
# same runs. Results go to build/bench-compare/ (hyperfine JSON, time -v logs,
# results.json, summary.txt, chart.png). Needs some 20 GB of disk in /var/tmp.
#
#   bench/compare.sh [tavrel binary [baseline binary]]  # default build/release/src/tavrel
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
baseline=${2:-}
fake=$root/tests/e2e/fake_ebook_convert.py
runs=${BENCH_RUNS:-5}
calibre_args=(-vv --margin-top=0 --margin-bottom=0 --margin-left=0 --margin-right=0
              --minimum-line-height=0)
scratch=$(mktemp -d /var/tmp/tavrel-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The double's copy of the HTMLZ goes to the disk, not to a tmpfs in memory.
export TMPDIR=$scratch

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
post=(-n tavrel "$tavrel --ebook-convert $fake -f -o $scratch/synthetic.html $scratch/synthetic.epub"
      -n double "$fake $scratch/synthetic.epub $scratch/copy.htmlz"
      -n floor "sh -c 'unzip -p $scratch/synthetic.htmlz | base64 > /dev/null'")
if [[ -n $baseline ]]; then
  post+=(-n baseline
         "$baseline --ebook-convert $fake -f -o $scratch/synthetic.html $scratch/synthetic.epub")
fi
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/post.json" "${post[@]}"
rm -f "$scratch/copy.htmlz"
peak_rss rss-post-floor sh -c "unzip -p $scratch/synthetic.htmlz | base64 > /dev/null"
# The largest member, for the memory target (peak RSS within 64 MB of it).
python3 -c 'import sys, zipfile; print(max(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' \
  "$scratch/synthetic.htmlz" >"$out/largest-post.txt"

# Peak memory of one book: label, HTMLZ; for tavrel and the baseline. The
# output and the HTMLZ are removed afterwards.
book_rss() {
  local label=$1 htmlz=$2
  printf '{"htmlz": "%s"}' "$htmlz" >"$scratch/$label.epub"
  local who
  for who in tavrel ${baseline:+baseline}; do
    local binary=$tavrel
    [[ $who == baseline ]] && binary=$baseline
    peak_rss "rss-$label-$who" "$binary" --ebook-convert "$fake" -f -o "$scratch/$label.html" \
      "$scratch/$label.epub"
    stat -c %s "$scratch/$label.html" >"$out/size-$label.txt"
    rm -f "$scratch/$label.html"
  done
  rm -f "$htmlz"
}

peak_rss rss-post-tavrel "$tavrel" --ebook-convert "$fake" -f -o "$scratch/synthetic.html" \
  "$scratch/synthetic.epub"
stat -c %s "$scratch/synthetic.html" >"$out/size-post.txt"
if [[ -n $baseline ]]; then
  peak_rss rss-post-baseline "$baseline" --ebook-convert "$fake" -f -o "$scratch/synthetic.html" \
    "$scratch/synthetic.epub"
fi
rm -f "$scratch/synthetic.html" "$scratch/synthetic.htmlz"

python3 "$root/bench/make_synthetic_htmlz.py" "$scratch/refs.htmlz" 1 1 1 1000
book_rss refs "$scratch/refs.htmlz"

# The images grow with the book, the HTML stops at 10 MB (index.html is
# held whole while it is rewritten, as every member is while it is used).
for mb in 10 100 1024 4096; do
  html_mb=$((mb / 10 < 10 ? mb / 10 : 10))
  python3 "$root/bench/make_synthetic_htmlz.py" "$scratch/flat-$mb.htmlz" $((mb - html_mb)) \
    "$html_mb" $(((mb - html_mb) / 2))
  book_rss "flat-$mb" "$scratch/flat-$mb.htmlz"
done

python3 "$root/bench/summarise.py" "$out"
