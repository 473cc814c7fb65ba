// Routing of custom-scheme requests: which scheme a URL belongs to, the
// rewrite to the w://localhost form, the request record, the 400 answer and
// the reason phrases the engine is given.

#include "content/scheme_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "content/local_content.h"

namespace quelmira::content {
namespace {

constexpr std::string_view kWords[] = {"ipc", "quelmira"};

TEST(ContentRouting, FilterAndSchemeChoice) {
    EXPECT_EQ(resource_filter("quelmira", false), "http://quelmira.*");
    EXPECT_EQ(resource_filter("ipc", true), "https://ipc.*");

    const struct {
        std::string_view url;
        bool https;
        std::optional<std::size_t> scheme;
    } cases[] = {
        {"http://quelmira.localhost/index.html", false, 1},
        {"http://ipc.localhost/plugin%3Aevent%7Clisten", false, 0},
        {"https://quelmira.localhost/", true, 1},
        {"https://quelmira.localhost/", false, std::nullopt},  // the form follows the https setting
        {"http://quelmira.localhost/", true, std::nullopt},
        {"http://quelmirax.localhost/", false, std::nullopt},
        {"http://quelmira/", false, std::nullopt},
        {"quelmira://localhost/", false, std::nullopt},
        {"http://example.org/?u=http://quelmira.localhost/", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pick_scheme(c.url, kWords, c.https), c.scheme) << c.url;
    }
}

TEST(ContentRouting, RewriteToTheSchemeForm) {
    const struct {
        std::string_view url;
        std::string_view word;
        bool https;
        std::string_view rewritten;
    } cases[] = {
        {"http://quelmira.localhost/x", "quelmira", false, "quelmira://localhost/x"},
        {"http://quelmira.localhost", "quelmira", false, "quelmira://localhost"},
        {"https://quelmira.localhost/a?b#c", "quelmira", true, "quelmira://localhost/a?b#c"},
        {"http://ipc.localhost/plugin%3Aa%7Cb", "ipc", false, "ipc://localhost/plugin%3Aa%7Cb"},
        // Every occurrence is replaced, a query that repeats the prefix included.
        {"http://quelmira.localhost/?next=http://quelmira.localhost/a", "quelmira", false,
         "quelmira://localhost/?next=quelmira://localhost/a"},
        {"http://other.localhost/x", "quelmira", false, "http://other.localhost/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewrite_to_scheme_url(c.url, c.word, c.https), c.rewritten) << c.url;
    }

    // The rewritten form is what the local content scheme reads its path from.
    const std::string rewritten = rewrite_to_scheme_url("http://quelmira.localhost/docs/?x#y", kSchemeWord, false);
    EXPECT_EQ(raw_path(rewritten), "/docs/");
}

TEST(ContentRouting, RequestRecordOrBadRequest) {
    const auto good = make_scheme_request("POST", "quelmira://localhost/a",
                                          {{"Content-Type", "text/plain"}, {"X-Note", "a\tb \x80"}}, {1, 2, 3});
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->method, "POST");
    EXPECT_EQ(good->url, "quelmira://localhost/a");
    EXPECT_EQ(good->headers.size(), 2u);
    EXPECT_EQ(good->body, (std::vector<std::uint8_t>{1, 2, 3}));

    const struct {
        std::string_view name;
        std::string method;
        std::string url;
        HeaderList headers;
    } bad[] = {
        {"empty method", "", "quelmira://localhost/", {}},
        {"method with a space", "GE T", "quelmira://localhost/", {}},
        {"url that does not parse", "GET", "quelmira://local host/", {}},
        {"relative url", "GET", "/index.html", {}},
        {"header name with a space", "GET", "quelmira://localhost/", {{"X Bad", "1"}}},
        {"empty header name", "GET", "quelmira://localhost/", {{"", "1"}}},
        {"header value with a line break", "GET", "quelmira://localhost/", {{"X-A", "1\r\nX-B: 2"}}},
        {"header value with NUL", "GET", "quelmira://localhost/", {{"X-A", std::string("1\0002", 3)}}},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(make_scheme_request(c.method, c.url, c.headers, {}).has_value()) << c.name;
    }

    const SchemeAnswer answer = bad_request_answer();
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(answer.headers.empty());
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(reason_phrase(answer.status), "Bad Request");
}

TEST(ContentRouting, DeliverableAnswers) {
    EXPECT_TRUE(is_deliverable({200, {{"Content-Type", "text/html"}}, {}}));
    EXPECT_TRUE(is_deliverable({100, {}, {}}));
    EXPECT_TRUE(is_deliverable({999, {}, {}}));
    EXPECT_FALSE(is_deliverable({99, {}, {}}));
    EXPECT_FALSE(is_deliverable({1000, {}, {}}));
    EXPECT_FALSE(is_deliverable({200, {{"Bad Name", "x"}}, {}}));
    EXPECT_FALSE(is_deliverable({200, {{"X-A", "x\ny"}}, {}}));
}

TEST(ContentRouting, ReasonPhrases) {
    const struct {
        int status;
        std::string_view phrase;
    } cases[] = {
        {200, "OK"},
        {206, "Partial Content"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {404, "Not Found"},
        {416, "Range Not Satisfiable"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        // Statuses without a standard phrase read "OK".
        {299, "OK"},
        {499, "OK"},
        {599, "OK"},
        {999, "OK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reason_phrase(c.status), c.phrase) << c.status;
    }
}

}  // namespace
}  // namespace quelmira::content
