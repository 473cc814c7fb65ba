#pragma once

// How the web content host routes requests for its custom schemes (the local
// content scheme and the bridge's ipc scheme) to their handlers.
//
// On Windows the engine serves a custom scheme word w as the host
// "w.localhost" over http (https with the use-https-scheme setting), so the
// host filters requests by that prefix and rewrites their URLs to w://localhost/…
// before the handler sees them. On Linux the engine hands over w://localhost/…
// directly. Either way a handler only ever sees the w:// form.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/scheme_types.h"
#include "support/error.h"

namespace quelmira::content {

// "http://" + word + "." ("https://" with `use_https_scheme`): the start of
// every URL the engine uses for the scheme.
std::string served_url_prefix(std::string_view scheme_word, bool use_https_scheme);

// The engine's resource filter for the scheme: the prefix above + "*".
std::string resource_filter(std::string_view scheme_word, bool use_https_scheme);

// The index of the scheme whose served prefix begins `url`, if any.
std::optional<std::size_t> pick_scheme(std::string_view url, std::span<const std::string_view> scheme_words,
                                       bool use_https_scheme);

// `url` with every occurrence of the served prefix replaced by word + "://",
// so that http://w.localhost/x becomes w://localhost/x.
std::string rewrite_to_scheme_url(std::string_view url, std::string_view scheme_word, bool use_https_scheme);

// The request record handed to a handler. Fails when the parts could not
// form an HTTP request: a method that is not a token, a URL that does not
// parse, or a header whose name is not a token or whose value holds a line
// break or NUL. Such requests get bad_request_answer().
support::Result<SchemeRequest> make_scheme_request(std::string method, std::string url, HeaderList headers,
                                                   std::vector<std::uint8_t> body);

// Checks that the engine can be given `answer`: a status from 100 to 999 and
// well-formed headers. An answer that fails is replaced by bad_request_answer().
bool is_deliverable(const SchemeAnswer& answer);

// 400 without headers or body.
SchemeAnswer bad_request_answer();

// The standard reason phrase of `status`, "OK" for a status that has none.
std::string_view reason_phrase(int status);

}  // namespace quelmira::content
