#pragma once

// The error type used by every fallible call in the program. Errors are plain
// texts: the texts that reach a user or a page are fixed by the behaviour they
// belong to, so the type carries nothing but the message.

#include <expected>
#include <string>
#include <utility>

namespace quelmira::support {

struct Error {
    std::string message;

    explicit Error(std::string text) : message(std::move(text)) {}
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for `return fail("...")` inside functions returning Result<T>.
inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected<Error>(Error(std::move(text)));
}

}  // namespace quelmira::support
