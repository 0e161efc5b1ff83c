# Sourced first by every end-to-end test: arguments, traps and the display.
set -u
E2E_GAME=$1
E2E_DATA=$2
E2E_TOOLS=$3
E2E_NAME=$(basename "$0" .sh)
E2E_BASE=${E2E_BASE:-$(pwd)/e2e-runs}
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT
e2e_start_xvfb
