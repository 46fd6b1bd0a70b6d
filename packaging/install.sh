#!/bin/sh
# Installs this copy of TarselSpace for the current user, without root:
#   ~/.local/lib/tarselspace/versions/<version>   the program (updates add versions here)
#   ~/.local/lib/tarselspace/current              the version in use
#   ~/.local/bin/tarselspace                       the command
# plus the desktop entry, icons and AppStream file under ~/.local/share. The installed
# uninstall.sh removes all of it and nothing else.
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
VERSION="$(cat "$HERE/VERSION")"
ID="$(cat "$HERE/BUNDLE_ID")"
ROOT="${TARSEL_INSTALL_ROOT:-$HOME/.local/lib/tarselspace}"
SHARE="${XDG_DATA_HOME:-$HOME/.local/share}"
BIN="$HOME/.local/bin"

case "$ROOT" in
    *[\"\$\`%\\\|]*) echo "install.sh: choose an installation folder without \" \$ \\ \` % or |" >&2; exit 1 ;;
esac

# Folders and files this install creates, so the uninstaller removes exactly those and
# nothing that was there before.
CREATED=""
remember() { [ -e "$1" ] || [ -L "$1" ] || CREATED="$CREATED$1
"; }
for path in "$HOME/.local" "$(dirname "$ROOT")" "$BIN" "$SHARE" "$SHARE/applications" "$SHARE/metainfo" \
    "$SHARE/icons" "$SHARE/icons/hicolor" "$SHARE/applications/mimeinfo.cache" "$SHARE/icons/hicolor/icon-theme.cache"; do
    remember "$path"
done
for icon in "$HERE"/share/icons/hicolor/*/apps/"$ID.png"; do
    size="$(basename "$(dirname "$(dirname "$icon")")")"
    remember "$SHARE/icons/hicolor/$size"
    remember "$SHARE/icons/hicolor/$size/apps"
done
mkdir -p "$ROOT/versions"
{ printf '%s' "$CREATED"; cat "$ROOT/installed-paths" 2>/dev/null || true; } | awk 'NF' | sort -u >"$ROOT/installed-paths.new"
mv "$ROOT/installed-paths.new" "$ROOT/installed-paths"

# The program: copied beside any other version, then switched to in one rename.
if [ "$(readlink "$ROOT/current" 2>/dev/null || true)" != "versions/$VERSION" ]; then
    rm -rf "$ROOT/versions/.incoming-$VERSION" "$ROOT/versions/$VERSION"
    cp -R "$HERE" "$ROOT/versions/.incoming-$VERSION"
    mv "$ROOT/versions/.incoming-$VERSION" "$ROOT/versions/$VERSION"
    ln -sfn "versions/$VERSION" "$ROOT/.current-new"
    mv -T "$ROOT/.current-new" "$ROOT/current"
fi
PROGRAM="$ROOT/current/bin/tarsel"

mkdir -p "$BIN" "$SHARE/applications" "$SHARE/metainfo"
ln -sfn "$PROGRAM" "$BIN/tarselspace"
# The entry starts the program through `current`, so it follows updates.
quote='\\\\"'  # a double quote inside a quoted Exec argument, as the file spells it
sed -e "s|^Exec=tarsel |Exec=\"$PROGRAM\" |" -e "s|exec tarsel |exec $quote$PROGRAM$quote |" \
    "$HERE/share/applications/$ID.desktop" >"$SHARE/applications/$ID.desktop"
cp "$HERE/share/metainfo/$ID.metainfo.xml" "$SHARE/metainfo/"
for icon in "$HERE"/share/icons/hicolor/*/apps/"$ID.png"; do
    size="$(basename "$(dirname "$(dirname "$icon")")")"
    mkdir -p "$SHARE/icons/hicolor/$size/apps"
    cp "$icon" "$SHARE/icons/hicolor/$size/apps/"
done
command -v update-desktop-database >/dev/null && update-desktop-database "$SHARE/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$SHARE/icons/hicolor" 2>/dev/null || true

echo "TarselSpace $VERSION is installed: run tarselspace (in $BIN) or find it among your applications."
echo "To remove it: $ROOT/current/uninstall.sh"
