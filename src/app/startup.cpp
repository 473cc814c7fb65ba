#include "app/startup.h"

#include <filesystem>
#include "support/format.h"
#include <optional>

#include "app/fatal.h"
#include "app/os.h"
#include "bridge/page_scripts.h"

namespace quelmira::app {

namespace {

constexpr char kRunError[] = "error while running Quelmira desktop app";

[[noreturn]] void run_error(const support::Error& error) {
    fatal_stop(fmt::format("{}: {}", kRunError, error.message));
}

}  // namespace

StartupServices platform_services() {
    StartupServices s;
    s.random_bytes = os_random_bytes;
    s.run_on_new_thread = run_on_new_thread;
    s.create_context = create_context;
    s.command_line = os_command_line;
    s.executable_folder = os_executable_folder;
    s.set_environment = os_set_environment;
    return s;
}

std::unique_ptr<Application> build_application(const StartupServices& services) {
    // 1. Invoke key.
    auto key = draw_invoke_key(services.random_bytes);
    if (!key) fatal_stop(key.error().message);

    // 2. Page scripts, filled with the key and the OS name. The manifest is
    // compiled in and its prototype-freezing and https settings are off; the
    // scripts are prepared before the manifest is built, so they take those
    // values from the same compiled-in defaults.
    bridge::ScriptSettings script_settings;
    script_settings.invoke_key = *key;
    script_settings.os_name = services.os_name;
    script_settings.freeze_prototype = SecuritySection{}.freeze_prototype;
    script_settings.use_https_scheme = WindowConfig{}.use_https_scheme;
    bridge::PageScripts scripts = bridge::prepare_page_scripts(script_settings);

    // 3. Asset table record, handed to the context-creation thread.
    AssetsRecord assets{&resources::compiled_asset_table()};

    // 4. The context is one large construction; it runs on its own thread
    // with an 8 MiB stack while this thread waits.
    std::optional<AppContext> context;
    auto started = services.run_on_new_thread(kContextThreadName, kContextThreadStack, [&] {
        set_current_thread_name(kContextThreadName);
        auto built = services.create_context(assets);
        if (!built) fatal_stop(built.error().message);
        context = std::move(*built);
    });
    if (!started) fatal_stop(fmt::format("unable to create thread with 8MiB stack: {}", started.error().message));

    // 5. Application core.
    auto application =
        std::make_unique<Application>(std::move(*context), std::move(*key), std::move(scripts), services.os_name);

    // 6. Only a fixed web-engine runtime shipped beside the program needs the
    // folder variable; this manifest names the download-bootstrapper mode.
    const WebviewInstallMode& mode = application->context().manifest.packaging.webview_install_mode;
    if (mode.kind == WebviewInstallMode::Kind::FixedRuntime) {
        auto folder = services.executable_folder();
        if (!folder) fatal_stop(folder.error().message);
        auto set = services.set_environment("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                            (std::filesystem::path(*folder) / mode.fixed_runtime_path).string());
        if (!set) fatal_stop(set.error().message);
    }

    // 7. Event loop.
    auto loop = services.create_event_loop();
    if (!loop) run_error(loop.error());
    application->attach_loop(std::move(*loop));

    const Manifest& manifest = application->context().manifest;

    // 8. Built-in plugins, each initialised at registration with its own
    // configuration section (null here). Their commands join the bridge's
    // plugin registry in the same order, the channel plugin last.
    application->bridge().register_plugins();
    for (std::string_view name : kBuiltinPlugins) {
        if (auto ok = application->plugins().add(Plugin{std::string(name), nullptr}, plugin_config(manifest, name)); !ok)
            run_error(ok.error());
    }

    // 9. Shared state.
    application->state().add(Environment{services.command_line()});
    application->state().add(Scopes{});
    application->state().add(ChannelStoreRef{&application->bridge().store()});

    // 10. Channel plugin.
    if (auto ok = application->plugins().add(Plugin{std::string(kChannelPlugin), nullptr},
                                             plugin_config(manifest, kChannelPlugin));
        !ok)
        run_error(ok.error());

    // 11. Second initialisation pass.
    if (auto ok = application->plugins().initialise_all(
            [&](std::string_view name) { return plugin_config(manifest, name); });
        !ok)
        run_error(ok.error());

    return application;
}

int run_main(std::string os_name,
             std::function<support::Result<std::unique_ptr<window::EventLoop>>()> create_event_loop,
             const std::function<void(StartupServices&)>& adjust) {
    set_current_thread_name("main");
    StartupServices services = platform_services();
    services.os_name = std::move(os_name);
    services.create_event_loop = std::move(create_event_loop);
    if (adjust) adjust(services);
    return run_program(services);
}

int run_program(const StartupServices& services) {
    auto application = build_application(services);
    // 12. Run: the main thread stays in the loop until the process ends.
    return application->run();
}

}  // namespace quelmira::app
