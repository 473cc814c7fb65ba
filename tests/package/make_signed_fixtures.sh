#!/bin/sh
# make_signed_fixtures.sh PROGRAM OUTPUT_DIR
# The files the setup tests serve as the "downloaded runtime installer",
# made from PROGRAM (the stand-in bootstrapper) with a throw-away test
# certificate authority created here, at build time (no key is kept in the
# repository):
#   signed.exe        signed by "Quelmira Test Signer" (what test setups expect)
#   other-signer.exe  signed by "Someone Else" under the same authority
#   tampered.exe      signed.exe with one byte of its code changed afterwards
#   unsigned.exe      PROGRAM as it is
#   not-a-program.exe a text file
# The tools come from OPENSSL, OSSLSIGNCODE and PYTHON (default: from PATH).
set -eu
openssl=${OPENSSL:-openssl}
osslsigncode=${OSSLSIGNCODE:-osslsigncode}
python=${PYTHON:-python3}
program=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$out"

"$openssl" req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.crt" -days 3650 \
    -subj "/CN=Quelmira Test Root" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/signer.ext"

sign() { # sign NAME OUTPUT
    key=$work/signer.key
    "$openssl" req -newkey rsa:2048 -nodes -keyout "$key" -out "$work/signer.csr" -subj "/CN=$1/O=$1" 2>/dev/null
    "$openssl" x509 -req -in "$work/signer.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial \
        -out "$work/signer.crt" -days 3650 -extfile "$work/signer.ext" 2>/dev/null
    rm -f "$2"
    "$osslsigncode" sign -certs "$work/signer.crt" -key "$key" -h sha256 -in "$program" -out "$2" >/dev/null
}

sign "Quelmira Test Signer" "$out/signed.exe"
sign "Someone Else" "$out/other-signer.exe"
cp "$program" "$out/unsigned.exe"
echo "This is not a program." >"$out/not-a-program.exe"

# One byte inside the first section (code), which the signature covers.
cp "$out/signed.exe" "$out/tampered.exe"
"$python" - "$out/tampered.exe" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional_size = struct.unpack_from("<H", data, pe + 20)[0]
first_section = pe + 24 + optional_size
raw_pointer = struct.unpack_from("<I", data, first_section + 20)[0]
data[raw_pointer + 16] ^= 0xFF
open(path, "wb").write(bytes(data))
PY
