// Entry point of the Linux program. Arguments are not interpreted: starting
// with any arguments behaves exactly as starting without.

#include <cstdlib>

#include "app/startup.h"
#include "window/backend.h"

int main() {
    std::exit(quelmira::app::run_main("linux", quelmira::window::create_event_loop));
}
