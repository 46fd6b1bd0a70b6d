#!/bin/sh
# make_packages.sh BUILD OUT: the .deb (CPack) and the relocatable user-local tarball, both
# from the build's install rules. The tarball is also what the updater installs.
set -eu
BUILD="$1"
OUT="$2"
VERSION="$(cat "$BUILD/packaging/VERSION")"
NAME="tarselspace-$VERSION"
mkdir -p "$OUT"
STAGE="$(mktemp -d "${TMPDIR:-/tmp}/tarsel-package.XXXXXX")"
trap 'rm -rf "$STAGE"' EXIT

cpack --config "$BUILD/CPackConfig.cmake" -B "$STAGE/cpack" >"$STAGE/cpack.log" 2>&1 ||
    { cat "$STAGE/cpack.log" >&2; exit 1; }
mv "$STAGE"/cpack/*.deb "$OUT/"

cmake --install "$BUILD" --prefix "$STAGE/$NAME" --strip >/dev/null
cmake --install "$BUILD" --prefix "$STAGE/$NAME" --component tarball >/dev/null
tar -czf "$OUT/$NAME-linux-$(uname -m).tar.gz" -C "$STAGE" "$NAME"
ls "$OUT"/*.deb "$OUT/$NAME-linux-$(uname -m).tar.gz"
