#pragma once

// Running a downloaded program only when it is what it claims to be: a
// Windows executable with a valid Authenticode signature whose signing
// certificate names the expected publisher.

#include <windows.h>

#include <expected>
#include <string>

namespace quelmira::setup {

// The simple display name (the common name) of the certificate that signed
// the file behind `file`, after WinVerifyTrust has accepted the signature
// (embedded signature, file digest, certificate chain up to a trusted root,
// code-signing use; revocation is not checked: clinic networks that block
// the revocation servers would otherwise never get the runtime).
std::expected<std::wstring, std::wstring> verified_signer(HANDLE file, const std::wstring& path);

// Whether the file behind `file` is a PE executable (not a DLL), read from
// its headers.
std::expected<void, std::wstring> check_executable(HANDLE file);

// Opens path so that nobody can change or replace it, checks that it is an
// executable signed by `publisher` (exact match of the signer's name), runs
// it with `arguments` while the file stays locked, waits for it and returns
// its exit code. Nothing runs when a check fails.
std::expected<DWORD, std::wstring> run_signed_program(const std::wstring& path, const std::wstring& publisher,
                                                      const std::wstring& arguments);

}  // namespace quelmira::setup
