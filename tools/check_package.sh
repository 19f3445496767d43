#!/usr/bin/env bash
# Checks a built tavro-valdor .deb: contents, control fields, lintian, the desktop entry, and that
# the executable carries nothing of a development build.
#   check_package.sh <deb-file> <expected-contents-file> [tree-path...]
# tree-path: absolute paths of the source and build trees, which must not appear in the executable.
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <deb-file> <expected-contents-file> [tree-path...]" >&2
    exit 2
fi
DEB=$1
EXPECTED=$2
shift 2

# Read by development builds only (cmake/build_config.h.in, platform/, app/); the automation
# channel's names and messages must be absent too.
DEV_STRINGS=(
    TAVRO_BACKEND_URL TAVRO_PROBE_TRACE_URL TAVRO_PROBE_ECHO_URL TAVRO_CONNECTIVITY_URL
    TAVRO_DNS_TEST_HOST TAVRO_STUN_SERVER_1 TAVRO_STUN_SERVER_2 TAVRO_CLASH_API_URL
    TAVRO_SUPPORT_DIR TAVRO_ASSETS_DIR TAVRO_STORE_KEY TAVRO_TIMING_SCALE TAVRO_GUARD
    TAVRO_AUTOMATION TAVRO_AUTOMATION_TOKEN TAVRO_AUTOMATION_PORT_FILE
    AutomationServer "automation:" --automation
)
QML_MODULES=(
    qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
    qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
    qml6-module-qtquick-shapes qml6-module-qtquick-window
)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for tool in dpkg-deb lintian desktop-file-validate; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
[ -f "$DEB" ] || { echo "FAIL: no package at $DEB (run cpack first)" >&2; exit 1; }
[ -f "$EXPECTED" ] || { echo "FAIL: no expected-contents file at $EXPECTED" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
dpkg-deb -x "$DEB" "$WORK/root" || { echo "FAIL: dpkg-deb -x failed" >&2; exit 1; }

# (a) Files, directories left out.
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | LC_ALL=C sort >"$WORK/actual"
LC_ALL=C sort "$EXPECTED" >"$WORK/expected"
if ! diff -u "$WORK/expected" "$WORK/actual" >"$WORK/contents.diff"; then
    fail "contents differ from $EXPECTED (- expected, + packaged):"
    sed -n '3,$p' "$WORK/contents.diff" | grep '^[-+]'
fi

# (b) Control fields.
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = tavro-valdor ] || fail "Package is '$(field Package)'"
version=$(field Version)
changelog_version=$(zcat "$WORK/root/usr/share/doc/tavro-valdor/changelog.gz" 2>/dev/null |
    sed -n '1s/^tavro-valdor (\([^)]*\)).*/\1/p')
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
    fail "Version '$version' is not the changelog's '$changelog_version'"
fi
arch=$(dpkg --print-architecture)
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
maintainer_re='^[^<]+ <[^@>]+@[^>]+>$'
[[ "$(field Maintainer)" =~ $maintainer_re ]] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Section)" = net ] || fail "Section is '$(field Section)'"
depends=",$(field Depends | tr -d ' '),"
for dep in nftables fonts-noto-cjk "${QML_MODULES[@]}"; do
    # A name alone or with a version constraint.
    [[ "$depends" == *",$dep,"* || "$depends" == *",$dep("* ]] || fail "Depends lacks $dep"
done

# (c) Lintian.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$DEB" >"$WORK/lintian" 2>&1; then
    fail "lintian:"
    cat "$WORK/lintian"
fi

# (d) The desktop entry.
desktop="$WORK/root/usr/share/applications/tavro-valdor.desktop"
if [ ! -f "$desktop" ]; then
    fail "no desktop entry"
elif ! desktop-file-validate "$desktop" >"$WORK/desktop" 2>&1 || [ -s "$WORK/desktop" ]; then
    fail "desktop-file-validate:"
    cat "$WORK/desktop"
fi

# (e) Nothing of a development build, nor a path of the tree it was built in.
binary="$WORK/root/usr/bin/tavro-valdor"
if [ ! -f "$binary" ]; then
    fail "no executable at /usr/bin/tavro-valdor"
else
    # Each string both as bytes and as UTF-16 (QStringLiteral), e.g. a tree path in a file name.
    for s in "${DEV_STRINGS[@]}" "$@"; do
        n=$(grep -c -a -F -e "$s" "$binary")
        [ "$n" -eq 0 ] || fail "executable holds '$s' ($n lines)"
        pattern=$(printf '%s' "$s" | sed 's/[][\.*^$+?(){}|/-]/\\&/g; s/\(\\\{0,1\}.\)/\1\\x00/g')
        n=$(LC_ALL=C grep -c -a -P -e "$pattern" "$binary")
        [ "$n" -eq 0 ] || fail "executable holds '$s' as UTF-16 ($n lines)"
    done
fi

# (f) prerm and --reset-firewall remove the guard's table: tried in a network namespace of its own
# (root only).
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null 2>&1 && command -v nft >/dev/null 2>&1; then
    dpkg-deb -e "$DEB" "$WORK/control"
    ns="tavro-pkg-$$"
    if ip netns add "$ns"; then
        ip netns exec "$ns" nft add table inet tavro_guard
        ip netns exec "$ns" sh "$WORK/control/prerm" remove || fail "prerm remove failed"
        if ip netns exec "$ns" nft list table inet tavro_guard >/dev/null 2>&1; then
            fail "prerm left the table inet tavro_guard"
        fi
        # The program's own switch does the same, with no display.
        ip netns exec "$ns" nft add table inet tavro_guard
        env -u DISPLAY -u WAYLAND_DISPLAY ip netns exec "$ns" "$binary" --reset-firewall || fail "--reset-firewall failed"
        if ip netns exec "$ns" nft list table inet tavro_guard >/dev/null 2>&1; then
            fail "--reset-firewall left the table inet tavro_guard"
        fi
        ip netns del "$ns"
    else
        fail "cannot make a network namespace for the prerm check"
    fi
else
    echo "skipped: the prerm check needs root, ip and nft (CI runs it as root)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed for $DEB"
    exit 1
fi
echo "package checks passed: $DEB"
