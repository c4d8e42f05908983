#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree as a desktop sees it: the
# desktop entry, the AppStream metainfo, the MIME package, the icon, the manual pages, and
# the installed programs, which must find the shipped data and the user's own before it.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
app=org.brenvik.Brenvik
mime_type=application/x-veldar-template

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/dest/usr"
share="$usr/share"

for file in bin/brenvik bin/tple \
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
  share/mime/packages/$app.xml share/icons/hicolor/scalable/apps/$app.svg \
  share/man/man1/tple.1 share/man/man1/brenvik.1 share/brenvik/skills.txt; do
  [ -f "$usr/$file" ] || fail "$file is not installed"
done
for size in 16 24 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x$size/apps/$app.png"
  [ -f "$png" ] || fail "no ${size}x$size icon"
  # the PNG header's width field, bytes 16-19
  width=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [ "$width" = "$size" ] || fail "the ${size}x$size icon is $width pixels wide"
done
# Shipped data is everything in the repo's data folder.
(cd "$source_dir/data" && find . -type f ! -name .gitkeep | sort) > "$root/expected-data"
(cd "$share/brenvik" && find . -type f | sort) > "$root/installed-data"
diff -u "$root/expected-data" "$root/installed-data" || fail "the installed data differ"

echo "desktop entry"
desktop-file-validate "$share/applications/$app.desktop"
grep -qx "MimeType=$mime_type;" "$share/applications/$app.desktop" || fail "entry lacks the MIME type"
grep -qx "Icon=$app" "$share/applications/$app.desktop" || fail "entry names another icon"
grep -q '^Categories=.\+;$' "$share/applications/$app.desktop" || fail "entry has no categories"
grep -qx 'Exec=brenvik %f' "$share/applications/$app.desktop" || fail "entry does not pass the file"

echo "AppStream metainfo"
appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml"

echo "MIME package"
xmllint --noout "$share/mime/packages/$app.xml"
# shared-mime-info must take the package: the glob and the magic bytes reach its database.
cp -r "$share/mime" "$root/mime"
update-mime-database "$root/mime" >"$root/mime.log" 2>&1 ||
  { cat "$root/mime.log" >&2; fail "update-mime-database refused the package"; }
! grep -qi "error\|warning" "$root/mime.log" || { cat "$root/mime.log" >&2; fail "update-mime-database complains"; }
grep -q ":$mime_type:\*\.tple$" "$root/mime/globs2" || fail "no *.tple glob in the database"
grep -q "$mime_type" "$root/mime/types" || fail "the type is not in the database"
grep -aq 'GENOMFLE' "$root/mime/magic" || fail "no magic bytes in the database"

echo "manual pages"
for page in tple brenvik; do
  text="$(MANWIDTH=80 man -l "$share/man/man1/$page.1" 2>&1)"
  grep -q "^NAME" <<<"$text" || fail "$page.1 renders no NAME section"
  grep -q -- "--version" <<<"$text" || fail "$page.1 does not describe --version"
done
tple_page="$(MANWIDTH=80 man -l "$share/man/man1/tple.1")"
grep -q -- "--data-dir" <<<"$tple_page" || fail "tple.1 lacks --data-dir"
# Every command the program lists has its own subsection with its usage line and notes.
for command in $("$usr/bin/tple" --help | sed -n '/^Subcommands:/,$s/^  \([a-z][a-z-]*\) .*/\1/p'); do
  grep -q "^   $command\$" <<<"$tple_page" || fail "tple.1 has no subsection for $command"
  grep -q "tple $command \[OPTIONS\]" <<<"$tple_page" || fail "tple.1 lacks the usage of $command"
done
for section in "EXIT STATUS" GIT; do
  grep -q "^$section" <<<"$tple_page" || fail "tple.1 has no $section section"
done
grep -q "@string" <<<"$tple_page" || fail "tple.1 lacks the edits-file grammar"

echo "installed programs"
version="$("$usr/bin/tple" --version)"
[ "$version" = "tple $(sed -n 's/^#define BRENVIK_VERSION "\(.*\)"$/\1/p' "$build/generated/build_config.h")" ] ||
  fail "tple --version says '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$usr/bin/brenvik" --version |
  grep -qx "brenvik .*" || fail "brenvik --version needs a window"

# Where the installed tple finds its enum lists: the system's folder, the user's before it,
# --data-dir instead of both.
sample="$source_dir/examples/sample.tple"
mood() {
  (cd "$root" && env -u XDG_DATA_HOME HOME="$root/home" "$@" | grep -F 'Mood: bTPropertyContainer<enum gEMood>' | cut -f2)
}
[ "$(mood "$usr/bin/tple" dump "$sample")" = "3=Frightened" ] || fail "shipped enum list not used"
mkdir -p "$root/home/.local/share/brenvik/enum" "$root/xdg/brenvik/enum" "$root/other/enum"
echo "3=Mine" > "$root/home/.local/share/brenvik/enum/gEMood.txt"
[ "$(mood "$usr/bin/tple" dump "$sample")" = "3=Mine" ] || fail "user's enum list does not override"
echo "3=From XDG_DATA_HOME" > "$root/xdg/brenvik/enum/gEMood.txt"
[ "$(mood env XDG_DATA_HOME="$root/xdg" "$usr/bin/tple" dump "$sample")" = "3=From XDG_DATA_HOME" ] ||
  fail "\$XDG_DATA_HOME is not the user's folder"
echo "3=Given" > "$root/other/enum/gEMood.txt"
[ "$(mood "$usr/bin/tple" --data-dir "$root/other" dump "$sample")" = "3=Given" ] ||
  fail "--data-dir does not override"
rm "$root/other/enum/gEMood.txt"
[ "$(mood "$usr/bin/tple" --data-dir "$root/other" dump "$sample")" = "3" ] ||
  fail "--data-dir still reads the other folders"
echo "install tree OK"
