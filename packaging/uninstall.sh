#!/bin/sh
# Removes a user-local TarselSpace installation (see install.sh): the program with all its
# versions, the command, the desktop entry, icons and AppStream file, and the folders the
# install created. The user's own data (settings, the application data folder) stays.
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
ID="$(cat "$HERE/BUNDLE_ID")"
ROOT="${TARSEL_INSTALL_ROOT:-$HOME/.local/lib/tarselspace}"
SHARE="${XDG_DATA_HOME:-$HOME/.local/share}"
BIN="$HOME/.local/bin"
[ -L "$ROOT/current" ] || { echo "no TarselSpace installation at $ROOT" >&2; exit 1; }

CREATED="$(cat "$ROOT/installed-paths" 2>/dev/null || true)"
rm -f "$BIN/tarselspace" "$SHARE/applications/$ID.desktop" "$SHARE/metainfo/$ID.metainfo.xml"
rm -f "$SHARE"/icons/hicolor/*/apps/"$ID.png"
rm -rf "$ROOT"
command -v update-desktop-database >/dev/null && update-desktop-database "$SHARE/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$SHARE/icons/hicolor" 2>/dev/null || true

# What the install created goes again, deepest first; folders only when empty.
printf '%s\n' "$CREATED" | awk 'NF' | sort -r | while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then rmdir "$path" 2>/dev/null || true; else rm -f "$path"; fi
done
echo "TarselSpace is removed; your settings and data are kept."
