#!/bin/sh
# Tavro Valdor updater: waits for the client to end, installs the package into the installation
# directory and starts the client again. Started detached by the client, which exits 2 s later, from
# the installation's own copy of this script. The package lies in the user's cache: it is read once
# into a directory only this process can write, and only those bytes are hashed and unpacked.
# Arguments (as the Windows script): -PkgPath <zip> -InstallDir <dir> -ExeName <name> -MainPid <pid>
#   -Sha256 <hex>   the package's expected SHA-256, checked again just before installing
set -u
PKG= DIR= EXE= PID= SHA=
while [ $# -gt 0 ]; do
    case "$1" in
        -PkgPath) PKG=$2; shift 2 ;;
        -InstallDir) DIR=$2; shift 2 ;;
        -ExeName) EXE=$2; shift 2 ;;
        -MainPid) PID=$2; shift 2 ;;
        -Sha256) SHA=$2; shift 2 ;;
        *) shift ;;
    esac
done
# Written inside the installation, never into a directory another process could redirect.
LOG="${DIR:-.}/updater.log"
log() { printf '%s %s\n' "$(date +%Y-%m-%dT%H:%M:%S)" "$*" >>"$LOG"; }

install_package() {
    [ -n "$PKG" ] && [ -n "$DIR" ] && [ -n "$EXE" ] || { log "failed: missing arguments"; return 1; }
    case "$PID" in ''|*[!0-9]*) log "failed: bad pid '$PID'"; return 1 ;; esac

    # The client must be gone before its files are replaced (up to 60 s).
    waited=0
    while kill -0 "$PID" 2>/dev/null; do
        if [ "$waited" -ge 240 ]; then log "failed: client process $PID did not end"; return 1; fi
        sleep 0.25
        waited=$((waited + 1))
    done

    [ -f "$PKG" ] || { log "failed: package missing: $PKG"; return 1; }
    [ -d "$DIR" ] || { log "failed: install dir missing: $DIR"; return 1; }
    # The package may have changed since the client checked it: nothing unverified is installed.
    [ -n "$SHA" ] || { log "failed: no expected sha256"; return 1; }
    BOX=$(mktemp -d "${TMPDIR:-/tmp}/TavroValdor_update_XXXXXX") || return 1 # mode 0700
    STAGED="$BOX/package.zip"
    STAGING="$BOX/files"
    cat -- "$PKG" >"$STAGED" || { log "failed: package unreadable"; rm -rf "$BOX"; return 1; }
    ACTUAL=$(sha256sum "$STAGED" 2>/dev/null | cut -d' ' -f1)
    [ "$ACTUAL" = "$(printf '%s' "$SHA" | tr 'A-F' 'a-f')" ] || { log "failed: sha256 mismatch"; rm -rf "$BOX"; return 1; }
    mkdir "$STAGING" || { rm -rf "$BOX"; return 1; }
    if command -v unzip >/dev/null 2>&1; then
        unzip -q -o "$STAGED" -d "$STAGING" || { log "failed: unzip"; rm -rf "$BOX"; return 1; }
    elif command -v python3 >/dev/null 2>&1; then
        python3 -m zipfile -e "$STAGED" "$STAGING" || { log "failed: extract"; rm -rf "$BOX"; return 1; }
    else
        log "failed: no unzip tool"; rm -rf "$BOX"; return 1
    fi

    # A package holding one top-level folder installs that folder's content.
    SRC=$STAGING
    set -- "$STAGING"/* "$STAGING"/.[!.]*
    count=0; only=
    for entry in "$@"; do [ -e "$entry" ] && { count=$((count + 1)); only=$entry; }; done
    if [ "$count" -eq 1 ] && [ -d "$only" ]; then SRC=$only; fi

    cp -Rf "$SRC"/. "$DIR"/ || { log "failed: copy"; rm -rf "$BOX"; return 1; }
    chmod +x "$DIR/$EXE" 2>/dev/null
    rm -rf "$BOX"
    log "installed"
}

log "updater start pkg=$PKG dir=$DIR exe=$EXE pid=$PID"
install_package
# Start the client again in every case, so a failed update never leaves the user without it.
if [ -n "$DIR" ] && [ -x "$DIR/$EXE" ]; then
    (cd "$DIR" && nohup "./$EXE" >/dev/null 2>&1 &)
    log "client restarted"
else
    log "client executable missing: $DIR/$EXE"
fi
