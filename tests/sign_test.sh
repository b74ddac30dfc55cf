#!/usr/bin/env bash
# Signs copies of the given programs with a throw-away self-signed certificate
# through scripts/sign.sh and checks each signature with osslsigncode verify.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ombrix-sign.XXXXXX)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ombrix test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'throw-away\n' >"$work/pass"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" -passout "file:$work/pass"
copies=()
for program in "$@"; do
  cp "$program" "$work/"
  copies+=("$work/$(basename "$program")")
done
# No time stamp: the test machine reaches no time-stamp server. Run from the
# scratch folder, outside the checkout, with every path relative to it.
names=()
for copy in "${copies[@]}"; do names+=("$(basename "$copy")"); done
(cd "$work" && OMBRIX_TIMESTAMP_URL="" OMBRIX_SIGN_PASSWORD_FILE=pass bash "$here/scripts/sign.sh" cert.pfx "${names[@]}")
for copy in "${copies[@]}"; do
  osslsigncode verify -in "$copy" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; exit 1; }
  grep -q "Signature verification: ok" "$work/verify.log" || { cat "$work/verify.log"; exit 1; }
  echo "verified $(basename "$copy")"
done
