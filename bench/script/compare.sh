#!/usr/bin/env bash
# Sets the script runtime's microbenchmarks beside the same work under lua5.1 and lua5.4.
set -euo pipefail
exec python3 "$(dirname "$0")/compare.py" "$1"
