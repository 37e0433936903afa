#!/usr/bin/env bash
# Installs what is missing, builds, and starts orvalo with the arguments given:
#   scripts/run.sh /S    the slide show
#   scripts/run.sh /C    the settings dialog
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh" run
exec "${ORVALO_BUILD_DIR:-$here/build}/orvalo" "$@"
