#!/bin/sh
# packages_test.sh BUILD BUNDLE_ID: the .deb puts its files where the desktop looks for
# them, and the user-local tarball installs and uninstalls leaving nothing in HOME but the
# user's data.
set -eu
BUILD="$1"
ID="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarsel-packages-test.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
VERSION="$(cat "$BUILD/packaging/VERSION")"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$HERE/../make_packages.sh" "$BUILD" "$WORK/out" >/dev/null
DEB="$(ls "$WORK"/out/*.deb)"
TARBALL="$(ls "$WORK"/out/*.tar.gz)"

# A PNG's width, from its header.
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }

# The .deb, unpacked into a scratch root.
[ "$(dpkg-deb -f "$DEB" Package)" = tarselspace ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version"
dpkg-deb -x "$DEB" "$WORK/root"
[ -x "$WORK/root/usr/bin/tarsel" ] || fail "no /usr/bin/tarsel"
DESKTOP="$WORK/root/usr/share/applications/$ID.desktop"
for line in "Exec=tarsel %U" "Icon=$ID" "MimeType=x-scheme-handler/tarselspace;inode/directory;" \
    "Actions=open-folder;" "[Desktop Action open-folder]"; do
    grep -qxF "$line" "$DESKTOP" || fail "$DESKTOP lacks: $line"
done
for size in 16 32 48 64 128 256 512; do
    icon="$WORK/root/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png"
    [ -f "$icon" ] || fail "no $size px icon"
    [ "$(png_width "$icon")" = "$size" ] || fail "the $size px icon is $(png_width "$icon") px wide"
done
METAINFO="$WORK/root/usr/share/metainfo/$ID.metainfo.xml"
grep -qF "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$METAINFO" || fail "metainfo launchable"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$METAINFO" >"$WORK/appstream.log" 2>&1 ||
        { cat "$WORK/appstream.log" >&2; fail "metainfo does not validate"; }
fi
[ -z "$(find "$WORK/root" -path '*/usr/install.sh' -o -path '*/usr/VERSION')" ] || fail "tarball files in the .deb"

# The tarball, installed for a user whose HOME already holds data of the app and others.
export HOME="$WORK/home"
unset XDG_DATA_HOME TARSEL_INSTALL_ROOT
mkdir -p "$HOME/.local/share/$ID" "$HOME/.config"
echo notes >"$HOME/.local/share/$ID/tarsel-auth.json"
echo other >"$HOME/.config/other.conf"
before="$(cd "$HOME" && find . | sort)"
mkdir "$WORK/unpacked"
tar -xzf "$TARBALL" -C "$WORK/unpacked"
sh "$WORK/unpacked/tarselspace-$VERSION/install.sh" >/dev/null

ROOT="$HOME/.local/lib/tarselspace"
[ "$(readlink "$ROOT/current")" = "versions/$VERSION" ] || fail "current is not versions/$VERSION"
[ -x "$ROOT/versions/$VERSION/bin/tarsel" ] || fail "no program in the version folder"
[ "$(readlink "$HOME/.local/bin/tarselspace")" = "$ROOT/current/bin/tarsel" ] || fail "command link"
grep -qxF "Exec=\"$ROOT/current/bin/tarsel\" %U" "$HOME/.local/share/applications/$ID.desktop" ||
    fail "the user's desktop entry does not start the installed program"
grep -qxF "Exec=sh -c \"exec \\\\\"$ROOT/current/bin/tarsel\\\\\" \\\\\"\\\\\$HOME\\\\\"\"" \
    "$HOME/.local/share/applications/$ID.desktop" || fail "the open-folder action does not start the installed program"
[ -f "$HOME/.local/share/icons/hicolor/256x256/apps/$ID.png" ] || fail "user icons"
[ -f "$HOME/.local/share/metainfo/$ID.metainfo.xml" ] || fail "user metainfo"

"$ROOT/current/uninstall.sh" >/dev/null
after="$(cd "$HOME" && find . | sort)"
if [ "$before" != "$after" ]; then
    echo "$before" >"$WORK/before"
    echo "$after" >"$WORK/after"
    diff "$WORK/before" "$WORK/after" >&2 || true
    fail "install and uninstall changed HOME"
fi
echo "packages: ok"
