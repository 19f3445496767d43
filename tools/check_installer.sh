#!/usr/bin/env bash
# The Windows installer script, checked here where no Windows binary can be built: compiled with
# makensis -WX (every warning an error) against a placeholder payload, then signed with a
# throwaway certificate and the signature verified.
#   check_installer.sh <source dir>
set -uo pipefail
SRC=${1:?source dir}
for tool in makensis osslsigncode openssl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (./run installs it)"; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/payload"
for f in tavro-valdor.exe sing-box.exe wintun.dll Qt6Core.dll; do
  printf 'placeholder\n' >"$WORK/payload/$f"
done
version=$(sed -n 's/^project(TavroValdor VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
if ! makensis -WX -V2 -DVERSION="$version" -DPAYLOAD="$WORK/payload" -DOUTFILE="$WORK/TavroValdor-$version-installer.exe" \
    "$SRC/packaging/windows/tavro-valdor.nsi" >"$WORK/makensis.log" 2>&1; then
  echo "FAIL: makensis:"
  cat "$WORK/makensis.log"
  exit 1
fi
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Tavro Valdor test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1 ||
  { echo "FAIL: cannot make the test certificate"; exit 1; }
if ! osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "Tavro Valdor" -h sha256 \
    -in "$WORK/TavroValdor-$version-installer.exe" -out "$WORK/TavroValdor-$version-signed.exe" >"$WORK/sign.log" 2>&1; then
  echo "FAIL: osslsigncode sign:"
  cat "$WORK/sign.log"
  exit 1
fi
if ! osslsigncode verify -CAfile "$WORK/cert.pem" -in "$WORK/TavroValdor-$version-signed.exe" >"$WORK/verify.log" 2>&1; then
  echo "FAIL: osslsigncode verify:"
  cat "$WORK/verify.log"
  exit 1
fi
echo "installer compiled, signed and verified ($(stat -c %s "$WORK/TavroValdor-$version-signed.exe") bytes)"
