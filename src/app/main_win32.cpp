// Entry point of the Windows program (GUI subsystem: no console is created
// or attached). Arguments are not interpreted; the command line is only kept
// in the environment record.

#include <windows.h>

#include "app/startup.h"
#include "window/backend.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ExitProcess(static_cast<UINT>(quelmira::app::run_main("windows", quelmira::window::create_event_loop)));
}
