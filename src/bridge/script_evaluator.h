#pragma once

#include <string>
#include <string_view>

namespace quelmira::bridge {

// Runs a script in the document of one web view. Implemented by the
// platform's web content host; the bridge calls it for answers delivered by
// script and for event deliveries. Calls may come from any thread: the host
// moves the evaluation onto its own thread and runs scripts in call order.
class ScriptEvaluator {
public:
    virtual ~ScriptEvaluator() = default;
    virtual void evaluate_script(std::string_view webview_label, std::string script) = 0;
};

}  // namespace quelmira::bridge
