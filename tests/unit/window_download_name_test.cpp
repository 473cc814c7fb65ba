// The file name a download is saved under: the site's suggestion made safe,
// then numbered until it names no existing file.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "window/download_name.h"

namespace quelmira::window {
namespace {

struct SafeNameCase {
    const char* name;
    std::string suggested;
    std::string expected;
};

class SafeDownloadName : public testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeDownloadName, StaysInsideTheFolder) {
    EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafeDownloadName,
    testing::Values(
        SafeNameCase{"Plain", "laporan pasien.pdf", "laporan pasien.pdf"},
        SafeNameCase{"PathTakesLastComponent", "../../.bashrc/evil.sh", "evil.sh"},
        SafeNameCase{"WindowsPath", "C:\\Users\\x\\rekap.xlsx", "rekap.xlsx"},
        // Never hidden, never "." or "..".
        SafeNameCase{"LeadingDots", "..profile", "profile"},
        SafeNameCase{"OnlyDots", "..", "download"},
        SafeNameCase{"Empty", "", "download"},
        SafeNameCase{"TrailingSlash", "reports/", "download"},
        SafeNameCase{"ControlCharacters", "a\nb\tc\x7f.txt", "a_b_c_.txt"},
        SafeNameCase{"WindowsReserved", "hasil: \"ok\"?.csv", "hasil_ _ok__.csv"},
        SafeNameCase{"TrailingDotsAndSpaces", "nota. . ", "nota"},
        SafeNameCase{"InvalidUtf8Replaced", "r\xff.pdf", "r\xef\xbf\xbd.pdf"},
        SafeNameCase{"Unicode", "résumé 診療.pdf", "résumé 診療.pdf"}),
    [](const testing::TestParamInfo<SafeNameCase>& info) { return std::string(info.param.name); });

TEST(SafeDownloadName, LongNamesKeepTheExtensionAndWholeCharacters) {
    std::string stem;
    for (int i = 0; i < 200; ++i) stem += "é";  // 400 bytes
    const std::string name = safe_download_name(stem + ".pdf");
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    EXPECT_TRUE(name.ends_with("é.pdf")) << name;
}

TEST(NumberedFileName, BeforeTheExtension) {
    EXPECT_EQ(numbered_file_name("report.pdf", 1), "report (1).pdf");
    EXPECT_EQ(numbered_file_name("report", 2), "report (2)");
    EXPECT_EQ(numbered_file_name("data.tar.gz", 3), "data (3).tar.gz");
    EXPECT_EQ(numbered_file_name("v1.2.zip", 1), "v1.2 (1).zip");
    // A name at the length limit still gets its number.
    const std::string longest = std::string(kMaxFileNameBytes - 4, 'a') + ".pdf";
    const std::string numbered = numbered_file_name(longest, 12);
    EXPECT_EQ(numbered.size(), kMaxFileNameBytes);
    EXPECT_TRUE(numbered.ends_with(" (12).pdf"));
}

TEST(UniqueDownloadName, NeverAnExistingFile) {
    std::set<std::string> folder{"report.pdf", "report (1).pdf"};
    auto taken = [&](const std::string& name) { return folder.contains(name); };
    EXPECT_EQ(unique_download_name("report.pdf", taken).value(), "report (2).pdf");
    EXPECT_EQ(unique_download_name("other.pdf", taken).value(), "other.pdf");
    // The check runs on the safe name.
    EXPECT_EQ(unique_download_name("../report.pdf", taken).value(), "report (2).pdf");
    EXPECT_FALSE(unique_download_name("x", [](const std::string&) { return true; }).has_value());
}

}  // namespace
}  // namespace quelmira::window
