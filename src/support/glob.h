#pragma once

// Glob patterns over window labels and over paths.
//
//   *        any run of characters
//   **       any run of characters (in path patterns it crosses "/", and
//            "**/" also matches no folder at all)
//   ?        one character
//   [abc]    one of the listed characters; [a-z] ranges; [!a-z] negation;
//            a "]" right after "[" or "[!" is a member
//   \c       the character c itself
//
// Characters are Unicode code points (the text and pattern are UTF-8), and
// matching is case-sensitive over the whole text. Matching costs at most
// pattern length times text length steps, whatever the pattern, so a hostile
// pattern cannot make it backtrack exponentially.

#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace quelmira::support {

class Glob {
public:
    // Label patterns: "*" and "?" match "/" like any other character.
    static Result<Glob> parse(std::string_view pattern);
    // Path patterns: "*", "?" and classes stop at "/"; only "**" crosses it.
    static Result<Glob> parse_path(std::string_view pattern);

    bool matches(std::string_view text) const;

    // One element of a compiled pattern.
    struct Token {
        enum class Kind { literal, any_one, char_class, star, globstar, globstar_slash };
        Kind kind = Kind::literal;
        char32_t literal = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };

private:
    Glob(std::vector<Token> tokens, bool path_mode) : m_tokens(std::move(tokens)), m_path_mode(path_mode) {}

    std::vector<Token> m_tokens;
    bool m_path_mode = false;
};

// True when the label pattern `pattern` matches all of `text`. An invalid
// pattern (an unclosed class, a trailing "\") matches nothing.
bool glob_match(std::string_view pattern, std::string_view text);

// The same for path patterns (see Glob::parse_path).
bool glob_match_path(std::string_view pattern, std::string_view text);

}  // namespace quelmira::support
