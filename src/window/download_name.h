#pragma once

// The file name a download is saved under. The name a site suggests is
// outside input: it must not leave the download folder, hide the file or
// replace an existing one.

#include <functional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace quelmira::window {

// Longest file name most Linux and Windows file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The suggested name made safe to use as one file name inside a folder:
// only its last path component, separators and control characters replaced
// with "_", no leading dots or spaces (no hidden file, never "." or ".."),
// invalid UTF-8 replaced, cut to kMaxFileNameBytes keeping the extension.
// An empty result becomes "download".
std::string safe_download_name(std::string_view suggested);

// "<stem> (<n>)<extension>", e.g. "report (2).pdf"; a double extension of a
// tar archive stays together ("data (1).tar.gz").
std::string numbered_file_name(std::string_view name, unsigned n);

// The first of the safe name, then "(1)", "(2)"... that `taken` reports as
// free. Fails when 10,000 names are all taken.
support::Result<std::string> unique_download_name(std::string_view suggested,
                                                  const std::function<bool(const std::string&)>& taken);

}  // namespace quelmira::window
