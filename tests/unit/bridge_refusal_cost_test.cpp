// What a refused call costs the shell. JSON read into a value takes many
// times its text's size in memory; a call the permission check refuses must
// not pay that, whichever transport it came by. Measured by counting what
// this test program allocates while the bridge handles one call.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bridge/bridge.h"
#include "bridge/builtin_plugins.h"
#include "bridge/json_text.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocated{0};

}  // namespace

// The whole test program allocates through these; only the bytes asked for
// while counting is on are added up.
void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocated.fetch_add(size, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace quelmira::bridge {
namespace {

constexpr std::string_view kKey = "rq5*V&3#Lp0!a9Zx.Kd2";

template <class F>
std::size_t bytes_allocated_by(F&& work) {
    g_allocated = 0;
    g_counting = true;
    std::forward<F>(work)();
    g_counting = false;
    return g_allocated;
}

class DiscardingEvaluator : public ScriptEvaluator {
public:
    void evaluate_script(std::string_view, std::string script) override { last = std::move(script); }
    std::string last;
};

// One MiB of JSON: an array of empty objects, the costliest form to read.
std::string costly_json() {
    std::string text = "[";
    while (text.size() < 1024 * 1024) text += "{},";
    text += "{}]";
    return text;
}

class RefusalCostTest : public ::testing::Test {
protected:
    RefusalCostTest() { register_builtin_plugins(plugins, events, store); }

    PermissionAuthority permissions{build_permission_table()};
    PluginRegistry plugins;
    NoAppCommands app_commands;
    DiscardingEvaluator evaluator;
    ChannelDataStore store;
    ListenerRegistry listeners;
    EventEmitter events{listeners, evaluator};
    Bridge bridge{BridgeSettings{std::string(kKey), app_local_host("linux", false)},
                  permissions, plugins, app_commands, evaluator, store, [](std::string_view) {}};
    const std::string json = costly_json();
};

TEST_F(RefusalCostTest, ReadingTheJsonWouldCostManyTimesItsSize) {
    // The yardstick: what the refused calls below must not spend.
    const std::size_t read = bytes_allocated_by([&] { ASSERT_TRUE(parse_json(json).has_value()); });
    EXPECT_GT(read, 8 * json.size());
}

TEST_F(RefusalCostTest, RefusedCustomSchemeCallLeavesItsBodyUnread) {
    support::Request request;
    request.method = "POST";
    request.url = "ipc://localhost/plugin%3Awindow%7Cset_title";
    request.headers = {{"Content-Type", "application/json"},
                       {"Quelmira-Invoke-Key", std::string(kKey)},
                       {"Origin", "https://klinik.quelmira.id"},
                       {"Quelmira-Callback", "1"},
                       {"Quelmira-Error", "2"}};
    request.body.assign(json.begin(), json.end());
    WebviewRef webview{"main", "main"};
    std::string answer;
    const std::size_t cost = bytes_allocated_by([&] {
        bridge.handle_ipc_request(std::move(request), &webview, [&](support::Response response) {
            answer.assign(response.body.begin(), response.body.end());
        });
    });
    EXPECT_EQ(answer, "\"Command plugin:window|set_title not allowed by ACL\"");
    EXPECT_LT(cost, 3 * json.size());
}

TEST_F(RefusalCostTest, RefusedWebMessageLeavesItsPayloadUnread) {
    const std::string message = R"({"cmd":"plugin:window|set_title","callback":1,"error":2,"payload":)" + json +
                                R"(,"__QUELMIRA_INVOKE_KEY__":")" + std::string(kKey) + "\"}";
    const std::size_t cost = bytes_allocated_by([&] {
        bridge.handle_web_message(message, DocumentInfo{"main", "main", "https://klinik.quelmira.id/login"});
    });
    EXPECT_EQ(evaluator.last,
              "window.__QUELMIRA_BRIDGE__.runCallback(2, \"Command plugin:window|set_title not allowed by ACL\")");
    EXPECT_LT(cost, 3 * message.size());
}

}  // namespace
}  // namespace quelmira::bridge
