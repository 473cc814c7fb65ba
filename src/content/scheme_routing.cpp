#include "content/scheme_routing.h"

#include <algorithm>
#include <utility>

#include "support/url.h"

namespace quelmira::content {
namespace {

// RFC 9110 token characters.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

// A header value may hold any byte but the ones that would end the header
// line early or be cut off by the engine's C strings.
bool is_header_value(std::string_view text) {
    return std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool are_headers(const HeaderList& headers) {
    return std::ranges::all_of(headers, [](const auto& header) {
        return is_token(header.first) && is_header_value(header.second);
    });
}

}  // namespace

std::string served_url_prefix(std::string_view scheme_word, bool use_https_scheme) {
    std::string prefix(use_https_scheme ? "https://" : "http://");
    prefix.append(scheme_word).push_back('.');
    return prefix;
}

std::string resource_filter(std::string_view scheme_word, bool use_https_scheme) {
    return served_url_prefix(scheme_word, use_https_scheme) + "*";
}

std::optional<std::size_t> pick_scheme(std::string_view url, std::span<const std::string_view> scheme_words,
                                       bool use_https_scheme) {
    for (std::size_t i = 0; i < scheme_words.size(); ++i) {
        if (url.starts_with(served_url_prefix(scheme_words[i], use_https_scheme))) {
            return i;
        }
    }
    return std::nullopt;
}

std::string rewrite_to_scheme_url(std::string_view url, std::string_view scheme_word, bool use_https_scheme) {
    const std::string from = served_url_prefix(scheme_word, use_https_scheme);
    std::string to(scheme_word);
    to.append("://");
    std::string result;
    result.reserve(url.size());
    std::size_t start = 0;
    for (std::size_t found = url.find(from); found != std::string_view::npos; found = url.find(from, start)) {
        result.append(url.substr(start, found - start)).append(to);
        start = found + from.size();
    }
    result.append(url.substr(start));
    return result;
}

support::Result<SchemeRequest> make_scheme_request(std::string method, std::string url, HeaderList headers,
                                                   std::vector<std::uint8_t> body) {
    if (!is_token(method)) {
        return support::fail("invalid request method");
    }
    if (!support::parse_url(url)) {
        return support::fail("invalid request URL");
    }
    if (!are_headers(headers)) {
        return support::fail("invalid request header");
    }
    return SchemeRequest{std::move(method), std::move(url), std::move(headers), std::move(body)};
}

bool is_deliverable(const SchemeAnswer& answer) {
    return answer.status >= 100 && answer.status <= 999 && are_headers(answer.headers);
}

SchemeAnswer bad_request_answer() { return SchemeAnswer{400, {}, {}}; }

std::string_view reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "OK";
    }
}

}  // namespace quelmira::content
