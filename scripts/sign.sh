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
# signed in place, through a temporary file beside it. Every path given, the
# certificate and the password file included, is taken from where the script
# is run: the certificate need not (and should not) lie in the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/sign.sh CERT.pfx [PROGRAM...]" >&2; exit 2; }
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
cert=$(absolute "$1")
shift
programs=()
for program in "$@"; do programs+=("$(absolute "$program")"); done
[ ${#programs[@]} -gt 0 ] || programs=("$root/build/windows/ombrix.exe" "$root/build/windows/ombrix-cli.exe")
command -v osslsigncode >/dev/null || apt-get install -y -q osslsigncode >/dev/null
timestamp=${OMBRIX_TIMESTAMP_URL-http://timestamp.digicert.com}
pass=()
[ -n "${OMBRIX_SIGN_PASSWORD_FILE:-}" ] && pass=(-readpass "$(absolute "$OMBRIX_SIGN_PASSWORD_FILE")")
stamp=()
[ -n "$timestamp" ] && stamp=(-ts "$timestamp")
for program in "${programs[@]}"; do
  osslsigncode sign -pkcs12 "$cert" "${pass[@]}" "${stamp[@]}" -h sha256 \
    -n "Ombrix" -in "$program" -out "$program.signed"
  mv "$program.signed" "$program"
  echo "signed $program"
done
