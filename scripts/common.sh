# Shared by the project's scripts: where the repo is, the packages, the Release build.
# Sourced, not run.
BRENVIK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps.sh
source "$BRENVIK_ROOT/scripts/deps.sh"
BRENVIK_BUILD="${BRENVIK_BUILD:-$BRENVIK_ROOT/build/release}"

brenvik_build() {
  cmake -S "$BRENVIK_ROOT" -B "$BRENVIK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$BRENVIK_BUILD" --parallel "$(nproc)"
}
