#!/usr/bin/env bash
# Writes the seed archives of fuzz_stx_archive with Info-ZIP zip: plain, stored, and encrypted under
# the default pack password (from a file and from a pipe, whose entries check the header by time).
set -euo pipefail
out=$(cd "$(dirname "$0")/../seeds/stx_archive" && pwd)
password=$(grep -o '"[A-Za-z0-9]\{32\}"' "$(dirname "$0")/../../engine/stx/pack_manager.cpp" | tr -d '"')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p Scripts Art/Sub
printf 'print("start")\n%.0s' {1..20} > Scripts/Start.fus
printf 'abc' > Art/Sub/a.dds
: > empty.txt
rm -f "$out"/*.zip
TZ=UTC zip -qX "$out/plain.zip" Scripts/Start.fus Art/Sub/a.dds empty.txt
TZ=UTC zip -qX0 "$out/stored.zip" Scripts/Start.fus empty.txt
TZ=UTC zip -qX -P "$password" "$out/pack.zip" Scripts/Start.fus Art/Sub/a.dds
cat Scripts/Start.fus | TZ=UTC zip -qX -P "$password" "$out/piped.zip" -
