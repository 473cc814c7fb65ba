#pragma once

// Fetching one file over HTTP(S) with the system's internet settings (proxy,
// certificate store), for the setup's WebView2 step.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace quelmira::setup {

// Bytes received so far and the announced total (0 when the server sends no
// length). Called from the downloading thread after every block.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// Larger answers are refused: the runtime's bootstrapper is about 2 MB, and a
// server that never stops sending must not fill the disk.
inline constexpr std::uint64_t kDownloadLimit = 64ull * 1024 * 1024;

// Downloads url into a new file at path (replacing any file there). Only a
// 200 answer counts; a redirect from https to http is refused. On failure the
// partial file is removed and the error says what happened in a sentence a
// clinic's IT person can act on.
std::expected<void, std::wstring> download_file(const std::wstring& url, const std::wstring& path,
                                                const DownloadProgress& progress = {});

}  // namespace quelmira::setup
