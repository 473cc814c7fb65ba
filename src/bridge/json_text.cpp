#include "bridge/json_text.h"

#include <string>

namespace quelmira::bridge {

namespace {

// Finds the deepest nesting of arrays and objects, skipping string contents.
// Returns false as soon as kMaxJsonDepth is passed.
bool nesting_within_limit(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth) {
                return false;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) {
                --depth;
            }
            break;
        default: break;
        }
    }
    return true;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the
// page gets the part after that tag.
std::string without_exception_tag(std::string message) {
    if (message.starts_with("[json.exception.")) {
        if (auto end = message.find("] "); end != std::string::npos) {
            message.erase(0, end + 2);
        }
    }
    return message;
}

}  // namespace

support::Result<nlohmann::json> parse_json(std::string_view text) {
    if (!nesting_within_limit(text)) {
        return support::fail("recursion limit exceeded");
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        return support::fail(without_exception_tag(e.what()));
    }
}

support::Result<std::string> to_json_text(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        return support::fail(without_exception_tag(e.what()));
    }
}

}  // namespace quelmira::bridge
