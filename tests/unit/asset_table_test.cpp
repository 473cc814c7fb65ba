// The compiled-in asset table: the one local page as the build made it, exact
// key lookup, fresh buffers, damaged streams and the decoder's first capacity.

#include "resources/asset_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "build_config.h"

namespace quelmira::resources {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The page the table should hold: the template from resources/ with the host
// this build was configured with.
std::string expected_page() {
    std::string page = read_file(std::string(QUELMIRA_SOURCE_DIR) + "/resources/index.html");
    const std::string marker = "@QUELMIRA_CLINIC_HOST@";
    for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
        page.replace(at, marker.size(), build::kClinicHost);
    }
    return page;
}

std::span<const std::uint8_t> compiled_page_stream() {
    const auto entries = compiled_asset_table().entries();
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? std::span<const std::uint8_t>{} : entries.front().compressed;
}

TEST(AssetTableCompiled, HoldsExactlyTheLocalPageUnderItsKey) {
    const auto entries = compiled_asset_table().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().key, "/index.html");

    const auto page = compiled_asset_table().get("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(as_text(*page), expected_page());
    // The build keeps the page it compressed; the table must hold that page.
    EXPECT_EQ(as_text(*page), read_file(std::string(QUELMIRA_BINARY_DIR) + "/generated/assets/index.html"));
}

TEST(AssetTableCompiled, PageFollowsTheHostSetting) {
    const auto page = compiled_asset_table().get("/index.html");
    ASSERT_TRUE(page.has_value());
    const std::string text = as_text(*page);
    const std::string root = std::string("https://") + build::kClinicHost;

    EXPECT_TRUE(text.starts_with("<!doctype html>\n<html lang=\"id\">\n"));
    EXPECT_TRUE(text.ends_with("</html>\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos) << "line ends must be LF";
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left in the page";
    EXPECT_NE(text.find("<p>Memuat Quelmira\u2026 <a href=\"" + root + "\">buka manual</a></p>"), std::string::npos);
    EXPECT_NE(text.find("location.replace(\"" + root + "\")"), std::string::npos);
    EXPECT_NE(text.find("background: #1F7A5A"), std::string::npos);
    // Style, then the comment, paragraph and script in the body, in that order.
    const auto style = text.find("<style>");
    const auto body = text.find("<body>");
    const auto comment = text.find("<!--");
    const auto paragraph = text.find("<p>");
    const auto script = text.find("<script>");
    EXPECT_LT(style, body);
    EXPECT_LT(body, comment);
    EXPECT_LT(comment, paragraph);
    EXPECT_LT(paragraph, script);
    if (std::string_view(build::kClinicHost) == "klinik.quelmira.id") {
        EXPECT_EQ(text.size(), 705u);
    }
}

TEST(AssetTableCompiled, PolicyHashListsAreEmpty) {
    EXPECT_TRUE(compiled_asset_table().global_csp_hashes().empty());
    EXPECT_TRUE(compiled_asset_table().csp_hashes("/index.html").empty());
}

TEST(AssetTableCompiled, OnlyTheExactKeyIsFound) {
    // The table does no normalisation of its own; the content scheme does.
    for (const std::string_view key : {"index.html", "", "/", "/index.htm", "/INDEX.HTML", "/index.html/",
                                       "//index.html", "\\index.html", "/index.html "}) {
        EXPECT_FALSE(compiled_asset_table().get(key).has_value()) << "key '" << key << "'";
    }
}

TEST(AssetTableCompiled, EachLookupDecodesIntoItsOwnBuffer) {
    auto first = compiled_asset_table().get("/index.html");
    auto second = compiled_asset_table().get("/index.html");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*first, *second);
    EXPECT_NE(first->data(), second->data());
    // Changing one result must not show up in the next lookup.
    (*first)[0] = 'X';
    EXPECT_EQ(*compiled_asset_table().get("/index.html"), *second);
}

// Brotli has no checksum, so only damage that breaks the stream's structure is
// certain to be noticed: a cut-off stream, and a header with the reserved
// window-size code.
TEST(AssetTableDamaged, StreamThatDoesNotDecompressGivesNothing) {
    const auto stream = compiled_page_stream();
    ASSERT_GT(stream.size(), 4u);
    const std::vector<std::uint8_t> whole(stream.begin(), stream.end());

    std::vector<std::vector<std::uint8_t>> damaged = {
        {},
        {whole.begin(), whole.begin() + 1},
        {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)},
        {whole.begin(), whole.end() - 1},
    };
    std::vector<std::uint8_t> reserved_window = whole;
    reserved_window[0] = 0x11;
    damaged.push_back(reserved_window);

    for (std::size_t i = 0; i < damaged.size(); ++i) {
        const AssetEntry entries[] = {{"/index.html", damaged[i]}, {"/other.html", stream}};
        const AssetTable table(entries);
        EXPECT_FALSE(table.get("/index.html").has_value()) << "damaged stream " << i;
        // The damage stays with its entry.
        EXPECT_TRUE(table.get("/other.html").has_value());
    }
}

// A decoder that records what the table asked of it.
struct DecoderCall {
    std::size_t stream_size = 0;
    std::size_t initial_capacity = 0;
    std::size_t max_output = 0;
    int count = 0;
};
DecoderCall g_call;

support::Result<std::vector<std::uint8_t>> recording_decoder(std::span<const std::uint8_t> stream,
                                                             std::size_t initial_capacity, std::size_t max_output) {
    g_call = {stream.size(), initial_capacity, max_output, g_call.count + 1};
    if (stream.empty()) {
        return support::fail("empty");
    }
    std::vector<std::uint8_t> out;
    out.reserve(initial_capacity);
    out.assign(stream.rbegin(), stream.rend());
    return out;
}

TEST(AssetTableDecoding, FirstCapacityIsTheCompressedLength) {
    static constexpr std::uint8_t kSeven[] = {1, 2, 3, 4, 5, 6, 7};
    static constexpr std::uint8_t kOne[] = {9};
    const AssetEntry entries[] = {{"/a.html", kSeven}, {"/b.js", kOne}};
    const AssetTable table(entries, {}, {}, &recording_decoder);

    g_call = {};
    const auto a = table.get("/a.html");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(*a, (std::vector<std::uint8_t>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(g_call.stream_size, 7u);
    EXPECT_EQ(g_call.initial_capacity, 7u);
    EXPECT_EQ(g_call.max_output, kBrotliDefaultOutputLimit);

    ASSERT_TRUE(table.get("/b.js").has_value());
    EXPECT_EQ(g_call.initial_capacity, 1u);

    // Nothing is cached: every lookup decodes again, and a missing key does not
    // reach the decoder at all.
    ASSERT_TRUE(table.get("/a.html").has_value());
    EXPECT_EQ(g_call.count, 3);
    EXPECT_FALSE(table.get("/c.css").has_value());
    EXPECT_EQ(g_call.count, 3);
}

TEST(AssetTableDecoding, PolicyHashesBelongToTheirPage) {
    static constexpr std::string_view kGlobal[] = {"'sha256-AAAA'"};
    static constexpr std::string_view kPage[] = {"'sha256-BBBB'", "'sha256-CCCC'"};
    const CspHashEntry per_page[] = {{"/index.html", kPage}};
    const AssetTable table({}, kGlobal, per_page);
    EXPECT_EQ(table.global_csp_hashes().size(), 1u);
    ASSERT_EQ(table.csp_hashes("/index.html").size(), 2u);
    EXPECT_EQ(table.csp_hashes("/index.html")[1], "'sha256-CCCC'");
    EXPECT_TRUE(table.csp_hashes("/other.html").empty());
}

}  // namespace
}  // namespace quelmira::resources
