#!/usr/bin/env bash
# Compile gate for the Windows build: every translation unit of the product that a Windows build
# compiles is syntax-checked by clang++ for x86_64-w64-windows-gnu against the mingw-w64 C and C++
# headers and the installed Qt headers. Nothing is linked or run.
#   tools/windows_syntax_check.sh <source dir> <build dir>
# Exit 77 (skipped) when clang++ or the mingw-w64 headers are missing (./run installs them).
set -uo pipefail
SRC=${1:?source dir}
BUILD=${2:?build dir}
CXX=${TAVRO_WIN_CXX:-clang++}
MINGW=/usr/x86_64-w64-mingw32
GCCINC=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ 2>/dev/null | sort -V | tail -1)
if ! command -v "$CXX" >/dev/null || [ ! -f "$MINGW/include/windows.h" ] || [ -z "$GCCINC" ]; then
  echo "skipped: needs $CXX, mingw-w64-x86-64-dev and g++-mingw-w64-x86-64-posix"
  exit 77
fi
QT=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
flags=(-fsyntax-only --target=x86_64-w64-windows-gnu -std=c++20 -fno-color-diagnostics
  -nostdinc++ -isystem "$GCCINC" -isystem "$GCCINC/x86_64-w64-mingw32" -isystem "$GCCINC/backward"
  -isystem "$MINGW/include"
  -DUNICODE -D_UNICODE -DWIN32 -DQT_NO_DEBUG -DTAVRO_DEV_OVERRIDES=0
  -I"$SRC/src" -I"$BUILD/src/generated"
  -isystem "$QT")
# Headers are included by their path from src/; .moc files come from AUTOMOC.
flags+=(-I"$BUILD/src/tavro_model_autogen/include" -I"$BUILD/src/tavro_platform_autogen/include" -I"$BUILD/src/tavro_api_autogen/include" -I"$BUILD/src/tavro_service_autogen/include" -I"$BUILD/src/tavro_state_autogen/include" -I"$BUILD/src/ui/tavro_ui_autogen/include")
for m in QtCore QtGui QtWidgets QtNetwork QtQml QtQmlModels QtQmlIntegration QtQuick QtQuickControls2; do
  flags+=(-isystem "$QT/$m")
done
flags+=(-isystem /usr/include/qcoro6 -isystem /usr/include/qcoro6/qcoro -isystem /usr/include/qcoro6/QCoro)
# nlohmann/json only, not the whole Linux /usr/include.
nl=$(mktemp -d)
trap 'rm -rf "$nl"' EXIT
ln -s /usr/include/nlohmann "$nl/nlohmann"
flags+=(-isystem "$nl")

if [ ! -f "$BUILD/src/generated/build_config.h" ]; then
  echo "no $BUILD/src/generated/build_config.h: configure the build first"
  exit 1
fi

# TAVRO_WIN_ONLY=<regex> checks only the matching units (while working on them).
mapfile -t units < <(cd "$SRC" && find src -name '*.cpp' ! -path 'src/platform/linux/*' | sort | grep -E "${TAVRO_WIN_ONLY:-.}")
failed=0
for u in "${units[@]}"; do
  if ! out=$("$CXX" "${flags[@]}" "$SRC/$u" 2>&1); then
    echo "=== $u"
    echo "$out" | grep -E 'error' | head -20
    failed=$((failed + 1))
  fi
done
echo "${#units[@]} translation units checked for Windows, $failed failed"
[ "$failed" -eq 0 ]
