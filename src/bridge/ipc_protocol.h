#pragma once

// The shell side of the primary transport: the page POSTs each call to the
// "ipc" custom scheme and reads the answer from the HTTP response. This file
// turns a request record into an InvokeRequest (with the protocol's error
// ladder) and an InvokeResponse into the HTTP answer.

#include <functional>
#include <string>
#include <string_view>

#include "bridge/invoke.h"
#include "support/error.h"

namespace quelmira::bridge {

// The custom scheme word and the transport URL of a command:
// "http://ipc.localhost/<command>" on Windows, "ipc://localhost/<command>"
// elsewhere, the command percent-encoded as encodeURIComponent does.
inline constexpr std::string_view kIpcScheme = "ipc";

// The 500 answer to a POST whose body is over support::kMaxRequestBody.
inline constexpr std::string_view kBodyTooLargeText = "request body is larger than the 4 MiB limit";

// "Quelmira-Invoke-Key" -> "Quelmira invoke key".
std::string header_short_label(std::string_view header_name);

// The command named by a transport URL: its path without the leading "/",
// percent-decoded, with invalid UTF-8 replaced by U+FFFD.
std::string command_from_ipc_url(std::string_view url);

// Reads a POST into an invoke request; the error is the text of the 500
// answer. The origin is the document's, from the "Origin" header. A JSON
// body is checked but left unread (DeferredJson) for the permission check.
support::Result<InvokeRequest> parse_ipc_post(support::Request request, const AppLocalHost& local_host);

// Answers for the method check and failures.
support::Response ipc_options_answer();
support::Response ipc_method_not_allowed_answer();
support::Response ipc_failure_answer(std::string_view text);
// The 200 answer of a call.
support::Response ipc_call_answer(const InvokeResponse& response);

}  // namespace quelmira::bridge
