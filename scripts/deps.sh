# Shared by scripts/run, scripts/test, scripts/bench and scripts/fuzz: installs the Debian
# packages the project needs when they are missing. Sourced, not run.

BRENVIK_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl1-mesa-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  xvfb xauth
  locales
  # real git for the tests of tple as git's merge driver and text conversion
  git
  # the Windows build (scripts/windows): the MinGW-w64 cross compiler, Wine to run what it
  # builds, GoogleTest's sources to build for it, the tools of the editor's icon (icotool,
  # wrestool), fonts for its window suites and its picture, and Xlib for the close request
  # of its run on the windows platform; Qt for Windows comes from qt6-base's source package
  # (dpkg-source, scripts/qt-win64.sh)
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  icoutils fonts-dejavu-core fonts-wine libx11-dev
  # the installed desktop application: icon rendering, manual pages, the .deb, and the
  # checks of the installed tree
  librsvg2-bin help2man dpkg-dev
  desktop-file-utils appstream libxml2-utils shared-mime-info man-db groff-base
)

brenvik_install_missing() {
  local missing=()
  local pkg
  for pkg in "${BRENVIK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
