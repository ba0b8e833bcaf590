#!/usr/bin/env bash
# End-to-end comparisons, with hyperfine for time and /usr/bin/time -v for
# peak memory (one extra run each):
#   1. tavrel vs ebook-convert alone with tavrel's arguments, on Calibre's
#      quick-start guide, on the largest generated corpus book and on an
#      image-heavy book (60 chapters, each with a PNG of 3.5 MB;
#      make_image_epub.py): tavrel's own share is the difference;
#   2. tavrel vs pandoc's self-contained HTML of the first two;
#   3. tavrel's post-processing alone through the ebook-convert test double
#      (its own time is its run less the double's), side by side in one run
#      with a floor, for four inputs: 200 MB of stored images and 20 MB of HTML,
#      written to a tmpfs and to the disk (with the fsync before the output
#      takes its name), and the same images deflated as Calibre writes them, to
#      a tmpfs, each against `unzip -p | base64 > /dev/null`; and 120 MB of
#      deflated HTML, to a tmpfs, against `unzip -p > /dev/null`;
#      The stored images' outputs are also written by `dd bs=1M conv=fsync`
#      (to the disk) and `cat` (to the tmpfs): writing the output alone;
#   4. peak memory on a book that shows one 1 MB image 1000 times, and on
#      synthetic books of 10 MB, 100 MB, 1 GB and 4 GB (2 MB images, a tenth
#      of HTML): it should not grow with the book; and on 1 GB of index.html;
#   5. the image-heavy book's HTMLZ (kept from a real conversion) through the
#      double on all cores and on two (taskset -c 0,1), against ebook-convert
#      alone on as many: tavrel's own share of the run; its peak memory on 1,
#      2, 4, 8 and all cores;
#   6. a library of 34 real books (make_library.py: the quick-start guides,
#      the corpus's books as EPUB, MOBI and AZW3) converted by one command,
#      -j 1 and -j auto, against the baseline.
# With a baseline binary (an earlier build), 3 and 4 measure it too, in the
# same runs. Results go to build/bench-compare/ (hyperfine JSON, time -v logs,
# results.json, summary.txt, chart.png). Needs some 20 GB of disk in /var/tmp
# and 1 GB in /dev/shm (the tmpfs; the disk stands in where there is none).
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
fake=$root/tests/support/fake_ebook_convert.py
# The book writers share the tests' support package (tests/support).
export PYTHONPATH=$root/tests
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

python3 "$root/bench/make_image_epub.py" "$scratch/images.epub" 60 3.5
books+=("$scratch/images.epub")

for book in "${books[@]}"; do
  name=$(basename "$book" .epub)
  commands=(-n tavrel "$tavrel -f -o $scratch/$name.html $book"
            -n ebook-convert "ebook-convert $book $scratch/$name.htmlz ${calibre_args[*]}")
  # pandoc takes minutes and gigabytes for the image-heavy book.
  if [[ $name != images ]]; then
    commands+=(-n pandoc "pandoc -s $pandoc_embed $book -o $scratch/$name.pandoc.html")
  fi
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/e2e-$name.json" \
    "${commands[@]}"
  peak_rss "rss-$name-tavrel" "$tavrel" -f -o "$scratch/$name.html" "$book"
  peak_rss "rss-$name-ebook-convert" ebook-convert "$book" "$scratch/$name.htmlz" "${calibre_args[@]}"
  if [[ $name != images ]]; then
    peak_rss "rss-$name-pandoc" pandoc -s "$pandoc_embed" "$book" -o "$scratch/$name.pandoc.html"
  fi
  stat -c %s "$scratch/$name.html" >"$out/size-$name.txt"
  rm -f "$scratch/$name.html" "$scratch/$name.htmlz" "$scratch/$name.pandoc.html"
done
rm -f "$scratch/images.epub"

# Post-processing alone: the double copies a prepared HTMLZ into tavrel's
# temporary directory, which lies beside the output. Label, HTMLZ, the folder
# of the output, the floor's command, and how writing the output alone goes
# there (dd or cat; none when empty).
post_run() {
  local label=$1 htmlz=$2 dir=$3 floor=$4 writer=${5:-}
  printf '{"htmlz": "%s"}' "$htmlz" >"$scratch/$label.epub"
  local args=(--ebook-convert "$fake" -f -o "$dir/$label.html" "$scratch/$label.epub")
  local commands=(-n tavrel "env TMPDIR=$dir $tavrel ${args[*]}"
                  -n double "$fake $scratch/$label.epub $dir/$label-copy.htmlz"
                  -n floor "$floor")
  if [[ -n $baseline ]]; then commands+=(-n baseline "env TMPDIR=$dir $baseline ${args[*]}"); fi
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/post-$label.json" \
    --prepare "rm -f $dir/$label.html $dir/$label-copy.htmlz" "${commands[@]}"
  peak_rss "rss-post-$label-tavrel" env "TMPDIR=$dir" "$tavrel" "${args[@]}"
  stat -c %s "$dir/$label.html" >"$out/size-post-$label.txt"
  if [[ -n $writer ]]; then
    # The output, from the disk's cache, written again by a tool that only writes.
    cp "$dir/$label.html" "$scratch/$label.source.html"
    local write="dd if=$scratch/$label.source.html of=$dir/$label.written bs=1M conv=fsync status=none"
    [[ $writer == cat ]] && write="sh -c 'cat $scratch/$label.source.html > $dir/$label.written'"
    hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/write-$label.json" \
      --prepare "rm -f $dir/$label.written" -n "$writer" "$write"
    rm -f "$scratch/$label.source.html" "$dir/$label.written"
  fi
  if [[ -n $baseline ]]; then
    peak_rss "rss-post-$label-baseline" env "TMPDIR=$dir" "$baseline" "${args[@]}"
  fi
  # The largest member, for the memory target (peak RSS within 64 MB of it).
  python3 -c 'import sys, zipfile; print(max(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' \
    "$htmlz" >"$out/largest-post-$label.txt"
  rm -f "$dir/$label.html" "$dir/$label-copy.htmlz"
}

tmpfs=$scratch
if [[ -d /dev/shm && -w /dev/shm ]]; then
  tmpfs=$(mktemp -d /dev/shm/tavrel-bench.XXXXXX)
  trap 'rm -rf "$scratch" "$tmpfs"' EXIT
fi
python3 "$root/bench/make_synthetic_htmlz.py" "$scratch/stored.htmlz" 200 20
images_floor="sh -c 'unzip -p $scratch/stored.htmlz | base64 > /dev/null'"
post_run stored-tmpfs "$scratch/stored.htmlz" "$tmpfs" "$images_floor" cat
post_run stored-disk "$scratch/stored.htmlz" "$scratch" "$images_floor" dd
peak_rss rss-post-floor sh -c "unzip -p $scratch/stored.htmlz | base64 > /dev/null"
rm -f "$scratch/stored.htmlz"
python3 "$root/bench/make_synthetic_htmlz.py" --deflate-images "$scratch/calibre.htmlz" 200 20
post_run calibre-tmpfs "$scratch/calibre.htmlz" "$tmpfs" \
  "sh -c 'unzip -p $scratch/calibre.htmlz | base64 > /dev/null'"
rm -f "$scratch/calibre.htmlz"
python3 "$root/bench/make_synthetic_htmlz.py" "$scratch/html.htmlz" 0 120 1
post_run html-tmpfs "$scratch/html.htmlz" "$tmpfs" "sh -c 'unzip -p $scratch/html.htmlz > /dev/null'"
rm -f "$scratch/html.htmlz"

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

# index.html of 1 GB (deflated), and nothing else.
python3 "$root/bench/make_synthetic_htmlz.py" "$scratch/html-1024.htmlz" 0 1024 1
book_rss html-1024 "$scratch/html-1024.htmlz"

# The image-heavy book's HTMLZ as Calibre wrote it, kept from one conversion.
python3 "$root/bench/make_image_epub.py" "$scratch/images.epub" 60 3.5
keep_dir=$(mktemp -d "$scratch/keep.XXXXXX")
TMPDIR=$keep_dir "$tavrel" --keep-temporary-htmlz -f -o "$scratch/images.html" \
  "$scratch/images.epub" 2>/dev/null
mv "$keep_dir"/tavrel-*/book.htmlz "$scratch/images.htmlz"
rm -rf "$keep_dir" "$scratch/images.html"
printf '{"htmlz": "%s"}' "$scratch/images.htmlz" >"$scratch/images-post.epub"
python3 -c 'import sys, zipfile; print(max(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' \
  "$scratch/images.htmlz" >"$out/largest-images.txt"
for cores in all 2; do
  pin=()
  [[ $cores == 2 ]] && pin=(taskset -c 0,1)
  args=(--ebook-convert "$fake" -f -o "$scratch/images-post.html" "$scratch/images-post.epub")
  commands=(-n tavrel "${pin[*]} env TMPDIR=$scratch $tavrel ${args[*]}"
            -n double "${pin[*]} $fake $scratch/images-post.epub $scratch/images-copy.htmlz"
            -n ebook-convert "${pin[*]} ebook-convert $scratch/images.epub $scratch/images-ec.htmlz ${calibre_args[*]}")
  if [[ -n $baseline ]]; then
    commands+=(-n baseline "${pin[*]} env TMPDIR=$scratch $baseline ${args[*]}")
  fi
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$out/share-images-$cores.json" \
    --prepare "rm -f $scratch/images-post.html $scratch/images-copy.htmlz $scratch/images-ec.htmlz" \
    "${commands[@]}"
done
for cores in 1 2 4 8 "$(nproc)"; do
  for who in tavrel ${baseline:+baseline}; do
    binary=$tavrel
    [[ $who == baseline ]] && binary=$baseline
    peak_rss "rss-images-cores-$cores-$who" taskset -c "0-$((cores - 1))" env "TMPDIR=$scratch" \
      "$binary" --ebook-convert "$fake" -f -o "$scratch/images-post.html" "$scratch/images-post.epub"
  done
done
rm -f "$scratch"/images*

# A library in one command, each output equal to a separate run's (the tests check that): the
# baseline converts each book in an ebook-convert of its own and in the order found.
python3 "$root/bench/make_library.py" "$scratch/library" >/dev/null
for jobs in 1 auto; do
  commands=(-n tavrel "$tavrel -f -j $jobs -o $scratch/library-out/ $scratch/library")
  if [[ -n $baseline ]]; then
    commands+=(-n baseline "$baseline -f -j $jobs -o $scratch/library-out/ $scratch/library")
  fi
  library_runs=$runs
  [[ $jobs == 1 ]] && library_runs=$(((runs + 1) / 2))
  hyperfine -N --style basic --warmup 1 --runs "$library_runs" --export-json "$out/library-j$jobs.json" \
    --prepare "rm -rf $scratch/library-out" "${commands[@]}"
done
ls "$scratch/library" | wc -l >"$out/library-books.txt"
rm -rf "$scratch/library" "$scratch/library-out"

python3 "$root/bench/summarise.py" "$out"
