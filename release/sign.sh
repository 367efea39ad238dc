#!/usr/bin/env bash
# Signs Windows programs in place with osslsigncode (Authenticode, SHA-256)
# and verifies each one afterwards.
#
#   release/sign.sh FILE...
#
# Settings, from the environment (release/dist.sh also takes them as flags):
#   SIGN_CERT           certificate file, PEM or DER, with its chain (required)
#   SIGN_KEY            private key file (PEM, DER or PVK); or
#   SIGN_PKCS11_MODULE  the PKCS#11 module of a hardware token, with
#   SIGN_PKCS11_KEY     the key's "pkcs11:" URI
#   SIGN_PKCS11_ENGINE  the OpenSSL PKCS#11 engine, where osslsigncode needs it named
#   SIGN_PASS_FILE      file whose first line is the key's password or the
#                       token's PIN. Without it, the password is asked for on the
#                       terminal when there is one; it never appears on a command line.
#   SIGN_CA             CA certificates to verify against; default: the
#                       certificate file itself and the system's CA bundle
#   SIGN_TIMESTAMP_URL  RFC 3161 time-stamping service (optional)
#   SIGN_DESCRIPTION    description in the signature (default: the file name)
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: release/sign.sh FILE..." >&2; exit 2; }
fail() { echo "sign: $*" >&2; exit 1; }
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (Debian package osslsigncode)"
# Relative paths are read from the caller's folder: this script never moves.
[ -n "${SIGN_CERT:-}" ] && [ -f "$SIGN_CERT" ] || fail "SIGN_CERT names no certificate file (${SIGN_CERT:-unset}, in $PWD)"

key_args=()
if [ -n "${SIGN_PKCS11_MODULE:-}" ] || [ -n "${SIGN_PKCS11_KEY:-}" ]; then
  [ -n "${SIGN_PKCS11_MODULE:-}" ] && [ -n "${SIGN_PKCS11_KEY:-}" ] ||
    fail "a PKCS#11 key needs both SIGN_PKCS11_MODULE and SIGN_PKCS11_KEY"
  [[ "$SIGN_PKCS11_KEY" == pkcs11:* ]] || fail "SIGN_PKCS11_KEY must be a pkcs11: URI"
  key_args=(-pkcs11module "$SIGN_PKCS11_MODULE" -key "$SIGN_PKCS11_KEY")
  [ -n "${SIGN_PKCS11_ENGINE:-}" ] && key_args+=(-pkcs11engine "$SIGN_PKCS11_ENGINE")
  needs_secret=yes
else
  [ -n "${SIGN_KEY:-}" ] && [ -f "$SIGN_KEY" ] || fail "SIGN_KEY names no key file (${SIGN_KEY:-unset}, in $PWD; or set SIGN_PKCS11_MODULE and SIGN_PKCS11_KEY)"
  key_args=(-key "$SIGN_KEY")
  # Only an encrypted key needs a password.
  if grep -qE 'ENCRYPTED' "$SIGN_KEY" 2>/dev/null || ! grep -q 'BEGIN' "$SIGN_KEY" 2>/dev/null; then
    needs_secret=yes
  else
    needs_secret=no
  fi
fi

# The password reaches osslsigncode as a file: the given one, or a pipe that
# only this process and osslsigncode see.
secret=''
if [ -n "${SIGN_PASS_FILE:-}" ]; then
  [ -r "$SIGN_PASS_FILE" ] || fail "cannot read SIGN_PASS_FILE $SIGN_PASS_FILE"
elif [ "$needs_secret" = yes ] && [ -t 0 ] && [ -r /dev/tty ]; then
  read -r -s -p "password or PIN for the signing key: " secret </dev/tty
  echo >&2
fi

ca=${SIGN_CA:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$ca" ]; then
  ca="$work/ca.pem"
  cat "$SIGN_CERT" > "$ca"
  [ -f /etc/ssl/certs/ca-certificates.crt ] && cat /etc/ssl/certs/ca-certificates.crt >> "$ca"
fi

for file in "$@"; do
  [ -f "$file" ] || fail "no file $file"
  signed="$work/$(basename "$file")"
  args=(sign -certs "$SIGN_CERT" "${key_args[@]}" -h sha256 -n "${SIGN_DESCRIPTION:-$(basename "$file")}")
  [ -n "${SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$SIGN_TIMESTAMP_URL")
  if [ -n "${SIGN_PASS_FILE:-}" ]; then
    osslsigncode "${args[@]}" -readpass "$SIGN_PASS_FILE" -in "$file" -out "$signed" >"$work/sign.log" 2>&1
  elif [ -n "$secret" ]; then
    osslsigncode "${args[@]}" -readpass <(printf '%s\n' "$secret") -in "$file" -out "$signed" >"$work/sign.log" 2>&1
  else
    osslsigncode "${args[@]}" -in "$file" -out "$signed" >"$work/sign.log" 2>&1
  fi || { cat "$work/sign.log" >&2; fail "signing $file failed"; }
  verify=(verify -CAfile "$ca" -in "$signed")
  [ -n "${SIGN_TIMESTAMP_URL:-}" ] && verify+=(-TSA-CAfile "$ca")
  osslsigncode "${verify[@]}" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "the signature of $file does not verify"; }
  cat "$signed" > "$file"
  echo "signed and verified: $file"
done
