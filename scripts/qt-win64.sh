# Qt for Windows, for the editor's Windows build: cross-built once from the running
# distribution's own source package of the installed qt6-base, and kept in a cache that every
# later run reuses. Sourced by scripts/windows, not run.
#
#   brenvik_qt_win64      sets BRENVIK_QT_WIN64_PREFIX, building Qt first when it is missing
#
# The cache is $XDG_CACHE_HOME/brenvik/qt6-win64-<source version>, or the folder that
# BRENVIK_QT_WIN64 names. The sources come through apt from the archive the system already
# uses: a private sources list (a deb-src twin of each of the system's entries) and a private
# state folder, so the system's apt configuration and package lists stay as they are.

brenvik_qt_source_version() {
  dpkg-query -W -f='${source:Version}' qt6-base-dev
}

# The system's entries, one-line (sources.list, *.list) and deb822 (*.sources), written again
# as deb-src entries of the same archives, suites, components and keys.
brenvik_write_source_twins() {
  local out="$1" file
  : >"$out/sources.list"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$out/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # A stanza whose Types hold deb comes out with Types: deb-src and the rest as it was;
    # a disabled stanza, or one without deb, is left out.
    awk '
      function flush() {
        if (binary && !disabled) printf "%s\n", stanza
        stanza = ""; binary = 0; disabled = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ {
        if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) binary = 1
        stanza = stanza "Types: deb-src\n"
        next
      }
      /^Enabled:[[:space:]]*(no|false)/ { disabled = 1 }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$file" >"$out/sources.list.d/$(basename "$file")"
  done
}

# Fetches and unpacks the source package qt6-base at the given version into DIR/qt6-base.
brenvik_fetch_qt_source() {
  local version="$1" dir="$2"
  local apt_root="$dir/apt"
  mkdir -p "$apt_root/etc/sources.list.d" "$apt_root/state/lists/partial" \
    "$apt_root/cache/archives/partial"
  brenvik_write_source_twins "$apt_root/etc"
  local apt_options=(
    -o "Dir::Etc::SourceList=$apt_root/etc/sources.list"
    -o "Dir::Etc::SourceParts=$apt_root/etc/sources.list.d"
    -o "Dir::State=$apt_root/state"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt_root/cache"
    # The private folders are the caller's: the download runs as the caller, not as _apt.
    -o "APT::Sandbox::User=$(id -un)"
  )
  echo "Fetching the source package qt6-base $version through apt"
  if ! apt-get "${apt_options[@]}" -qq update >"$dir/apt-update.log" 2>&1; then
    # A third-party archive without sources fails its part of the update; the archive that
    # holds qt6-base answers the next step or names itself there.
    echo "apt-get update (private sources list) had errors:" >&2
    sed 's/^/  /' "$dir/apt-update.log" >&2
  fi
  (cd "$dir" && apt-get "${apt_options[@]}" -qq source --download-only "qt6-base=$version") ||
    return 1
  (cd "$dir" && dpkg-source -x --no-copy ./qt6-base_*.dsc qt6-base >"$dir/unpack.log" 2>&1) || {
    cat "$dir/unpack.log" >&2
    return 1
  }
}

# Our one change to Qt's sources: its file dialog writes no history into the registry.
BRENVIK_QT_PATCHES=("$BRENVIK_ROOT/packaging/windows/qt-file-dialog-keeps-no-history.patch")

# Configures, builds and installs Qt from SOURCE into PREFIX with only what the editor and its
# window suites use: Core, Gui, Widgets and Test as DLLs, the windows and offscreen platforms,
# the Windows style, and the PNG, zlib and font code built in (-qt-*: nothing of the host's).
# The toolchain is the project's own (cmake/mingw-w64-x86_64.cmake), which also names the
# host's Qt tools. The DLLs name their sources without the temporary folder they were built in.
brenvik_build_qt() {
  local source="$1" build="$2" prefix="$3"
  local source_map="-ffile-prefix-map=$source=qtbase" change
  for change in "${BRENVIK_QT_PATCHES[@]}"; do
    patch --quiet --directory="$source" -p1 <"$change" || return 1
  done
  mkdir -p "$build"
  (
    cd "$build"
    "$source/configure" -prefix "$prefix" -release -shared \
      -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
      -qt-host-path /usr -nomake examples -nomake tests \
      -no-opengl -no-dbus -no-icu -no-gif -no-libjpeg \
      -no-feature-network -no-feature-sql -no-feature-xml -no-feature-printsupport \
      -no-feature-concurrent -no-feature-tabletevent -no-feature-pdf \
      -no-feature-ico -no-feature-textodfwriter -no-feature-textmarkdownreader \
      -no-feature-textmarkdownwriter \
      -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -qt-doubleconversion \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$BRENVIK_ROOT/cmake/mingw-w64-x86_64.cmake" \
      "-DCMAKE_C_FLAGS=$source_map" "-DCMAKE_CXX_FLAGS=$source_map" \
      >"$build/configure.log" 2>&1 || {
      tail -n 60 "$build/configure.log" >&2
      exit 1
    }
    cmake --build . --parallel "$(nproc)" >"$build/build.log" 2>&1 || {
      grep -B2 -A20 -m3 'FAILED:' "$build/build.log" >&2 || tail -n 60 "$build/build.log" >&2
      exit 1
    }
    cmake --install . --strip >"$build/install.log" 2>&1 || {
      tail -n 30 "$build/install.log" >&2
      exit 1
    }
  )
}

brenvik_qt_win64() {
  local version
  version="$(brenvik_qt_source_version)"
  local prefix="${BRENVIK_QT_WIN64:-${XDG_CACHE_HOME:-$HOME/.cache}/brenvik/qt6-win64-$version}"
  # What the cached Qt was made from: the source version, the recipe above, its patch and the
  # toolchain.
  # A cache made otherwise is built again in its place.
  local stamp="$prefix/brenvik-qt-source" wanted recipe
  recipe="$( (declare -f brenvik_build_qt; cat "$BRENVIK_ROOT/cmake/mingw-w64-x86_64.cmake" \
    "${BRENVIK_QT_PATCHES[@]}") | sha256sum | cut -c1-16)"
  wanted="qt6-base $version, recipe $recipe"
  local parent
  parent="$(dirname "$prefix")"
  mkdir -p "$parent"
  # One build at a time: a second run waits for the first and then finds its Qt.
  local lock
  exec {lock}>"$prefix.lock"
  flock "$lock"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    if [ ! -f "$stamp" ] && [ -e "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
      echo "$prefix holds something other than a Qt for Windows built here; empty it or set" \
        "BRENVIK_QT_WIN64 to another folder" >&2
      return 1
    fi
    local started work
    started=$(date +%s)
    work="$(mktemp -d "$parent/qt6-win64-work.XXXXXX")"
    echo "Building Qt $version for Windows into $prefix (once; later runs reuse it)"
    brenvik_fetch_qt_source "$version" "$work" &&
      brenvik_build_qt "$work/qt6-base" "$work/build" "$work/install" || {
      echo "The Qt for Windows build failed; its logs are in $work" >&2
      return 1
    }
    # The install is moved into place whole, its stamp last, so that an interrupted build
    # never leaves a cache that looks complete.
    rm -rf "$prefix"
    mv "$work/install" "$prefix"
    echo "$wanted" >"$stamp"
    rm -rf "$work"
    echo "Qt for Windows: $(( $(date +%s) - started )) s to fetch and build," \
      "$(du -sm "$prefix" | cut -f1) MB installed"
  fi
  flock -u "$lock"
  exec {lock}>&-
  BRENVIK_QT_WIN64_PREFIX="$prefix"
}
