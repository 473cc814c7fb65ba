// Entry point of the Windows program (GUI subsystem: no console is created
// or attached). Arguments are not interpreted; the command line is only kept
// in the environment record.

#include <windows.h>

#include "app/fatal.h"
#include "app/startup.h"
#include "window/backend.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace quelmira;
    app::set_current_thread_name("main");
    app::StartupServices services = app::platform_services();
    services.os_name = "windows";
    services.create_event_loop = window::create_event_loop;
    const int status = app::run_program(services);
    ExitProcess(static_cast<UINT>(status));
}
