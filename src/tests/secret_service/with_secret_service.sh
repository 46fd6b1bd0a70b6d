#!/bin/sh
# Runs a command with a Secret Service of its own: a private session bus, a throw-away home
# folder and an unlocked gnome-keyring, so nothing reaches the user's real keyring.
set -eu
work="$(mktemp -d "${TMPDIR:-/tmp}/tarsel-secrets.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR GNOME_KEYRING_CONTROL
status=0
dbus-run-session -- sh -c '
    eval "$(printf %s test-keyring | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    exec "$@"' sh "$@" || status=$?
exit "$status"
