#include "support/utf8.h"

#include <cstdint>

namespace quelmira::support {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t code_point;
    bool well_formed;
};

constexpr Decoded kBroken{kReplacement, false};

// One step of the WHATWG UTF-8 decoder. Reads the sequence that starts at
// `pos` and returns its code point, or U+FFFD for a maximal subpart that is
// not well-formed; `pos` moves past what was consumed. A byte that cannot
// continue the sequence is not consumed, so it starts the next step.
Decoded decode_one(std::string_view bytes, std::size_t& pos) {
    const auto lead = static_cast<std::uint8_t>(bytes[pos++]);
    if (lead < 0x80) {
        return {lead, true};
    }
    int needed = 0;
    char32_t code_point = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 would allow overlong forms, ED would reach the surrogates.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
        needed = 2;
        code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 would allow overlong forms, F4 would go past U+10FFFF.
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = lead & 0x07;
    } else {
        return kBroken;
    }
    while (needed > 0) {
        if (pos >= bytes.size()) {
            return kBroken;
        }
        const auto next = static_cast<std::uint8_t>(bytes[pos]);
        if (next < lower || next > upper) {
            return kBroken;
        }
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (next & 0x3F);
        ++pos;
        --needed;
    }
    return {code_point, true};
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_one(bytes, pos).well_formed) {
            return false;
        }
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Copy runs of ASCII straight through; they are by far the common case.
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            out.push_back(bytes[pos++]);
            continue;
        }
        append_utf8(out, decode_one(bytes, pos).code_point);
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char32_t code_point = decode_one(bytes, pos).code_point;
        if (code_point < 0x10000) {
            out.push_back(static_cast<char16_t>(code_point));
        } else {
            const char32_t offset = code_point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

std::u32string utf8_to_code_points(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        out.push_back(decode_one(bytes, pos).code_point);
    }
    return out;
}

Result<std::string> utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                const char32_t code_point =
                    0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                append_utf8(out, code_point);
                ++i;
                continue;
            }
            return fail("invalid UTF-16: lone high surrogate at unit " + std::to_string(i));
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return fail("invalid UTF-16: lone low surrogate at unit " + std::to_string(i));
        }
        append_utf8(out, unit);
    }
    return out;
}

}  // namespace quelmira::support
