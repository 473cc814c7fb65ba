#pragma once

// Media types ("text/html; charset=utf-8") parsed the way browsers parse them
// (the WHATWG MIME Sniffing Standard's "parse a MIME type"), so a Content-Type
// that a page sends means to us what it means to the page.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelmira::support {

struct MediaType {
    std::string type;     // ASCII lower case
    std::string subtype;  // ASCII lower case
    // In the order given; names are ASCII lower case and unique (the first of
    // a repeated name wins), values are as written after unquoting.
    std::vector<std::pair<std::string, std::string>> parameters;

    // "type/subtype".
    std::string essence() const;
    // The value of the parameter named `name` (compared ASCII case-insensitively).
    std::optional<std::string> parameter(std::string_view name) const;
    // The standard serialisation: the essence, then ";name=value" for each
    // parameter, the value quoted when it is empty or not a token.
    std::string to_string() const;
};

// Parses `text`; nullopt when it is not a media type. The text is read byte by
// byte as a header value is (bytes 0x80 to 0xFF are allowed in parameter
// values and kept as they are).
std::optional<MediaType> parse_media_type(std::string_view text);

}  // namespace quelmira::support
