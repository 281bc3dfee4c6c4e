#!/usr/bin/env bash
# Campaign balance report (see scripts/balance.py --help). Uses Debian's Python, where
# python3-distributed and python3-matplotlib are installed (scripts/setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec /usr/bin/python3 "$here/balance.py" "$@"
