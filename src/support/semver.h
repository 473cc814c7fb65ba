#pragma once

// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+".

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace quelmira::support {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::vector<std::string> build;        // dot-separated identifiers

    std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

Result<SemVer> parse_semver(std::string_view text);

// Precedence order of semver.org section 11 (build metadata is ignored).
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace quelmira::support
