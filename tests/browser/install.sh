#!/bin/sh
# Installs the pinned playwright-core, axe-core and vnu-jar into DEST (the build tree) with npm ci, once per lock
# file: later runs find it installed and need no network. No install scripts run, so no
# browser is downloaded; the tests use Debian's chromium.
set -eu
dest=$1
src=$(cd "$(dirname "$0")" && pwd)
if cmp -s "$src/package-lock.json" "$dest/node_modules/.tavrel-installed-lock" 2>/dev/null; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not on PATH; the browser tests will be skipped" >&2
  exit 0
fi
mkdir -p "$dest"
cp "$src/package.json" "$src/package-lock.json" "$dest/"
cd "$dest"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.tavrel-installed-lock
