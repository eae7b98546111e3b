#!/usr/bin/env bash
# Sets the script runtime's microbenchmarks and the whole benchmark programs beside the same work
# under lua5.1 and lua5.4, in one go. Argument: the folder of the built benchmarks (build/release/bin).
set -euo pipefail
here="$(dirname "$0")"
python3 "$here/compare.py" "$1"
echo
python3 "$here/compare_programs.py" "$1"
