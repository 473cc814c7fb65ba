#pragma once

// Runs the calling thread's messages while a test waits for something the
// window or the engine does on this thread.

#include <windows.h>

#include <chrono>

namespace quelmira::test {

// Runs this thread's messages until `condition` holds (or a minute passes).
// A WM_QUIT met on the way is posted again for the loop under test.
template <class Condition>
bool pump_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    MSG message{};
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return condition();
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!condition()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return condition();
}

}  // namespace quelmira::test
