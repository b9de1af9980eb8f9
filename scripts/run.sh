#!/usr/bin/env bash
# Installs what is missing, builds and starts TZV Controller.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"
exec "$here/build/tzv-controller_artefacts/RelWithDebInfo/tzv-controller" "$@"
