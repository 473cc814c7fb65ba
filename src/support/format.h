#pragma once

// Text formatting. The standard libraries of both toolchains we build with
// (GCC 12 natively, MinGW-w64 GCC 12 for Windows) lack <format>, so the
// program formats through the fmt library (Debian's libfmt-dev), used
// header-only so that the Windows executable needs no extra library. Write
// `fmt::format(...)` exactly as std::format would be written.

#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fmt/format.h>
