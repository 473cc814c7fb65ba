#pragma once

// A request for a custom-scheme URL as the web content host hands it over,
// and the answer that goes back to the web engine. Both are plain data so
// that the scheme handlers are independent of the engine and its threads.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quelmira::content {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
    std::string method;
    // In the form <scheme word>://localhost/<path>, whatever form the engine
    // used (see scheme_routing.h).
    std::string url;
    HeaderList headers;
    std::vector<std::uint8_t> body;
};

struct SchemeAnswer {
    int status = 200;
    HeaderList headers;
    std::vector<std::uint8_t> body;
};

using SchemeHandler = std::function<SchemeAnswer(const SchemeRequest&)>;

}  // namespace quelmira::content
