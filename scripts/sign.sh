#!/usr/bin/env bash
# Signs ombrix.exe and ombrix-cli.exe with an Authenticode certificate.
#
#   scripts/sign.sh CERT.pfx [PROGRAM...]
#
# The certificate's password is read from the file named by OMBRIX_SIGN_PASSWORD_FILE
# (never from the command line, where other users could see it); without that
# variable the certificate must have no password. The signature gets a time
# stamp from OMBRIX_TIMESTAMP_URL (an RFC 3161 server; set it empty to sign
# without one). The programs default to the Windows build's two; each is
# signed in place, through a temporary file beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/sign.sh CERT.pfx [PROGRAM...]" >&2; exit 2; }
cert=$1
shift
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(build/windows/ombrix.exe build/windows/ombrix-cli.exe)
command -v osslsigncode >/dev/null || apt-get install -y -q osslsigncode >/dev/null
timestamp=${OMBRIX_TIMESTAMP_URL-http://timestamp.digicert.com}
pass=()
[ -n "${OMBRIX_SIGN_PASSWORD_FILE:-}" ] && pass=(-readpass "$OMBRIX_SIGN_PASSWORD_FILE")
stamp=()
[ -n "$timestamp" ] && stamp=(-ts "$timestamp")
for program in "${programs[@]}"; do
  osslsigncode sign -pkcs12 "$cert" "${pass[@]}" "${stamp[@]}" -h sha256 \
    -n "Ombrix" -in "$program" -out "$program.signed"
  mv "$program.signed" "$program"
  echo "signed $program"
done
