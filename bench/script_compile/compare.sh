#!/usr/bin/env bash
# Sets our compiler beside luac5.4 -p and lua5.4's load on the generated 2 MB script, as whole
# processes and warm in one process. Argument: the folder of the built benchmarks (build/release/bin).
set -euo pipefail
python3 "$(dirname "$0")/compare.py" "$1"
