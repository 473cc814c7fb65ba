// Entry point of the Linux program. Arguments are not interpreted: starting
// with any arguments behaves exactly as starting without.

#include <cstdlib>

#include "app/fatal.h"
#include "app/os.h"
#include "app/startup.h"
#include "window/backend.h"

int main() {
    using namespace quelmira;
    app::set_current_thread_name("main");
    app::StartupServices services = app::platform_services();
    services.os_name = "linux";
    services.create_event_loop = window::create_event_loop;
    const int status = app::run_program(services);
    std::exit(status);
}
