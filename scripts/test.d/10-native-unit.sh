# Native unit and integration tests (GoogleTest through CTest).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ctest --test-dir "$root/build" --output-on-failure -j2
