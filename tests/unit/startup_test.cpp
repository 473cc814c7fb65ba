// The start-up sequence driven with fake platform services: its order, the
// values it hands on, the exit status, and its fatal stops (run for real in a
// child process by death tests).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "app/fatal.h"
#include "build_config.h"
#include "app/startup.h"
#include "support/z85.h"

namespace quelmira::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An event loop that records what the application asks of it. Its run()
// delivers the ready notification and then plays a user closing each window.
class FakeLoop final : public window::EventLoop {
public:
    explicit FakeLoop(std::vector<std::string>* log) : m_log(log) {}

    int run(window::ShellCore& core, std::function<void()> on_ready) override {
        m_log->push_back("run");
        on_ready();
        // The user closes every window; the last one gone asks for exit.
        for (const std::string& label : std::vector(m_labels)) {
            window::WindowEvent close{.kind = window::WindowEventKind::CloseRequested};
            if (core.on_window_event(label, close)) continue;
            m_log->push_back("close-requested " + label);
            window::WindowEvent destroyed{.kind = window::WindowEventKind::Destroyed};
            core.on_window_event(label, destroyed);
            m_log->push_back("destroyed " + label);
            std::erase(m_labels, label);
            if (m_labels.empty() && !core.on_exit_requested()) request_exit(0);
        }
        return m_status;
    }

    support::Result<void> create_window(const window::WindowSetup& setup) override {
        if (fail_creation) return support::fail("window creation failed (test)");
        m_log->push_back("window " + setup.config->label + " " + setup.start_url + " " + setup.app_identifier);
        m_labels.push_back(setup.config->label);
        return {};
    }

    void request_exit(int status) override {
        m_log->push_back("exit " + std::to_string(status));
        m_status = status;
    }

    bool fail_creation = false;

private:
    std::vector<std::string>* m_log;
    std::vector<std::string> m_labels;
    int m_status = -1;
};

struct Harness {
    std::vector<std::string> log;
    std::thread::id main_thread = std::this_thread::get_id();
    std::thread::id context_thread;
    std::size_t stack = 0;
    std::string thread_name;
    bool fail_window = false;

    StartupServices services() {
        StartupServices s;
        s.os_name = "linux";
        s.random_bytes = [this](std::span<std::uint8_t> out) -> support::Result<void> {
            log.push_back("random " + std::to_string(out.size()));
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
            return {};
        };
        s.run_on_new_thread = [this](const std::string& name, std::size_t bytes,
                                     std::function<void()> body) -> support::Result<void> {
            log.push_back("thread");
            thread_name = name;
            stack = bytes;
            std::thread t([&] {
                context_thread = std::this_thread::get_id();
                body();
            });
            t.join();
            log.push_back("joined");
            return {};
        };
        s.create_context = [this](AssetsRecord assets) -> support::Result<AppContext> {
            log.push_back(std::string("context on ") +
                          (std::this_thread::get_id() == main_thread ? "main" : "other") + " thread named " +
                          current_thread_name());
            AppContext context = create_context(assets).value();
            // A second window that is not created, and a third that is: only
            // `create` windows are built, in list order.
            WindowConfig hidden;
            hidden.label = "hidden";
            hidden.create = false;
            WindowConfig second;
            second.label = "second";
            context.manifest.app.windows.push_back(hidden);
            context.manifest.app.windows.push_back(second);
            return context;
        };
        s.create_event_loop = [this]() -> support::Result<std::unique_ptr<window::EventLoop>> {
            log.push_back("loop");
            auto loop = std::make_unique<FakeLoop>(&log);
            loop->fail_creation = fail_window;
            return std::unique_ptr<window::EventLoop>(std::move(loop));
        };
        s.command_line = [this] {
            log.push_back("command line");
            return std::vector<std::string>{"quelmira", "--ignored", "file.txt"};
        };
        s.executable_folder = [] { return support::Result<std::string>("/opt/q"); };
        s.set_environment = [this](const std::string& n, const std::string& v) -> support::Result<void> {
            log.push_back("env " + n + "=" + v);
            return {};
        };
        return s;
    }
};

TEST(Startup, RunsTheStepsInOrderAndExitsWithZero) {
    Harness h;
    const int status = run_program(h.services());
    EXPECT_EQ(status, 0);
    const std::string host_url = "https://" + std::string(build::kClinicHost) + "/login";
    EXPECT_THAT(h.log, ElementsAre("random 16", "thread", "context on other thread named create-context", "joined",
                                   "loop", "command line", "run",
                                   "window main " + host_url + " id.quelmira.klinik",
                                   "window second index.html id.quelmira.klinik",
                                   "close-requested main", "destroyed main",
                                   "close-requested second", "destroyed second", "exit 0"));
    EXPECT_EQ(h.stack, 8u * 1024 * 1024);
    EXPECT_EQ(h.thread_name, "create-context");
}

TEST(Startup, BuildsTheApplication) {
    Harness h;
    auto application = build_application(h.services());
    // Invoke key: the Z85 form of the 16 random bytes.
    std::vector<std::uint8_t> bytes(16);
    for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(application->invoke_key(), support::z85_encode(bytes).value());
    EXPECT_EQ(application->invoke_key().size(), kInvokeKeyLength);
    EXPECT_THAT(application->plugins().names(),
                ElementsAre("path", "event", "window", "webview", "app", "resources", "image", "menu",
                            std::string(kChannelPlugin)));
    // The command line is kept but interpreted by nothing.
    ASSERT_NE(application->state().get<Environment>(), nullptr);
    EXPECT_THAT(application->state().get<Environment>()->args, ElementsAre("quelmira", "--ignored", "file.txt"));
    EXPECT_NE(application->state().get<Scopes>(), nullptr);
    EXPECT_EQ(application->state().types_in_order().front(), std::type_index(typeid(Environment)));
    // The context carries the compiled-in assets and the default window icon.
    const AppContext& context = application->context();
    ASSERT_EQ(context.assets, &resources::compiled_asset_table());
    EXPECT_TRUE(context.assets->get("/index.html").has_value());
    EXPECT_EQ(context.default_icon.width, 32u);
    EXPECT_EQ(context.default_icon.rgba.size(), 4096u);
}

TEST(Startup, FixedRuntimeModeSetsTheFolderVariable) {
    Harness h;
    StartupServices s = h.services();
    auto inner = s.create_context;
    s.create_context = [inner](AssetsRecord assets) -> support::Result<AppContext> {
        auto c = inner(assets);
        c->manifest.packaging.webview_install_mode = {WebviewInstallMode::Kind::FixedRuntime, false, "runtime"};
        return c;
    };
    build_application(s);
    EXPECT_THAT(h.log, ::testing::Contains("env WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=/opt/q/runtime"));
    // The compiled-in mode leaves the environment alone.
    Harness plain;
    build_application(plain.services());
    EXPECT_THAT(plain.log, ::testing::Not(::testing::Contains(HasSubstr("env "))));
}

TEST(Plugins, SecondPassDoesNotRepeatSetUp) {
    PluginList plugins;
    int setups = 0;
    std::vector<nlohmann::json> configs;
    auto setup = [&](const nlohmann::json& config) -> support::Result<void> {
        ++setups;
        configs.push_back(config);
        return {};
    };
    ASSERT_TRUE(plugins.add(Plugin{"a", setup}, nullptr).has_value());
    ASSERT_TRUE(plugins.add(Plugin{"b", setup}, nlohmann::json{{"k", 1}}).has_value());
    EXPECT_THAT(plugins.add(Plugin{"a", setup}, nullptr).error().message, HasSubstr("already registered"));
    ASSERT_TRUE(plugins.initialise_all([](std::string_view) { return nlohmann::json(); }).has_value());
    EXPECT_EQ(setups, 2);
    EXPECT_EQ(configs[1], (nlohmann::json{{"k", 1}}));

    PluginList failing;
    auto fails = [](const nlohmann::json&) -> support::Result<void> { return support::fail("boom"); };
    EXPECT_THAT(failing.add(Plugin{"bad", fails}, nullptr).error().message,
                HasSubstr("failed to initialize plugin `bad`: boom"));
}

// --- fatal stops, each in a child process --------------------------------

TEST(StartupDeathTest, ThreadCreationFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            set_current_thread_name("main");
            Harness h;
            StartupServices s = h.services();
            s.run_on_new_thread = [](const std::string&, std::size_t, std::function<void()>) -> support::Result<void> {
                return support::fail("os error 11: Resource temporarily unavailable");
            };
            run_program(s);
        },
        ::testing::ExitedWithCode(kFatalExitCode),
        "thread 'main'.*unable to create thread with 8MiB stack: os error 11: Resource temporarily unavailable");
}

TEST(StartupDeathTest, ContextFailureStopsOnTheContextThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Harness h;
            StartupServices s = h.services();
            s.create_context = [](AssetsRecord) -> support::Result<AppContext> {
                return support::fail("invalid version \"1.0\"");
            };
            run_program(s);
        },
        ::testing::ExitedWithCode(kFatalExitCode), "thread 'create-context'.*invalid version \"1.0\"");
}

TEST(StartupDeathTest, EventLoopFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Harness h;
            StartupServices s = h.services();
            s.create_event_loop = []() -> support::Result<std::unique_ptr<window::EventLoop>> {
                return support::fail("failed to initialize GTK");
            };
            run_program(s);
        },
        ::testing::ExitedWithCode(kFatalExitCode),
        "error while running Quelmira desktop app: failed to initialize GTK");
}

TEST(StartupDeathTest, WindowCreationFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Harness h;
            h.fail_window = true;
            run_program(h.services());
        },
        ::testing::ExitedWithCode(kFatalExitCode), "Failed to setup app: window creation failed \\(test\\)");
}

TEST(StartupDeathTest, RandomSourceFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Harness h;
            StartupServices s = h.services();
            s.random_bytes = [](std::span<std::uint8_t>) -> support::Result<void> {
                return support::fail("no entropy");
            };
            run_program(s);
        },
        ::testing::ExitedWithCode(kFatalExitCode), "invoke key: no entropy");
}

TEST(Fatal, ReportNamesThreadPlaceAndMessage) {
    const auto place = std::source_location::current();
    const std::string report = fatal_report("worker", place, "it broke");
    EXPECT_THAT(report, HasSubstr("'worker'"));
    EXPECT_THAT(report, HasSubstr("startup_test.cpp:" + std::to_string(place.line())));
    EXPECT_THAT(report, ::testing::EndsWith("it broke\n"));
}

}  // namespace
}  // namespace quelmira::app
