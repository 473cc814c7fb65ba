#pragma once

// UTF-8 checking, repair and conversion to and from UTF-16.
//
// Repair follows the WHATWG Encoding Standard's "UTF-8 decode without BOM"
// with replacement: every maximal subpart of an ill-formed sequence becomes
// one U+FFFD. Browsers decode this way, so texts we repair read the same as the
// page that sent them would read them.

#include <string>
#include <string_view>

#include "support/error.h"

namespace quelmira::support {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD. A byte order mark
// at the start is kept as text, as "decode without BOM" does.
std::string utf8_lossy(std::string_view bytes);

// UTF-16 form of `bytes`; ill-formed sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);

// UTF-8 form of `units`; a lone surrogate is an error, since a text that
// carries one (a file name on Windows, for example) has no UTF-8 form that
// would convert back to the same units.
Result<std::string> utf16_to_utf8(std::u16string_view units);

// The code points of `bytes`; ill-formed sequences become U+FFFD.
std::u32string utf8_to_code_points(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (which must be a scalar value).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quelmira::support
