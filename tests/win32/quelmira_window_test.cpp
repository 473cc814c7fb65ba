// The real quelmira.exe under Wine, watched from this separate process: find
// its "Quelmira" window, read class style, styles, client and outer size and
// the minimum track size at the run's DPI, close it with WM_CLOSE and see the
// process end with status 0.
//
// The program's path is the first argument (a Windows path; the Wine wrapper
// converts it). The run's DPI comes from QUELMIRA_WINE_DPI.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

std::wstring g_program;

std::uint32_t run_dpi() {
    const char* text = std::getenv("QUELMIRA_WINE_DPI");
    return text != nullptr ? static_cast<std::uint32_t>(std::atoi(text)) : 96u;
}

LONG scaled(double logical) { return static_cast<LONG>(std::lround(logical * run_dpi() / 96.0)); }

template <class Condition>
bool wait_for(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

struct Search {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK find_quelmira(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    if (owner == search->process_id && std::wstring(title) == L"Quelmira" && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// One started quelmira.exe; killed at the end if a test left it running.
class QuelmiraProcess {
public:
    bool start() {
        std::wstring command = L"\"" + g_program + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(g_program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &m_info)) {
            return false;
        }
        CloseHandle(m_info.hThread);
        m_started = true;
        return true;
    }
    ~QuelmiraProcess() {
        if (!m_started) return;
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_info.hProcess, 1);
            WaitForSingleObject(m_info.hProcess, 10000);
        }
        CloseHandle(m_info.hProcess);
    }

    HWND wait_for_window() {
        Search search{m_info.dwProcessId, nullptr};
        wait_for([&] {
            EnumWindows(find_quelmira, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr || WaitForSingleObject(m_info.hProcess, 0) == WAIT_OBJECT_0;
        });
        return search.found;
    }

    std::optional<DWORD> wait_for_exit() {
        if (WaitForSingleObject(m_info.hProcess, 60000) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

RECT client_rect(HWND hwnd) {
    RECT rect{};
    GetClientRect(hwnd, &rect);
    return rect;
}

TEST(QuelmiraWindow, HasTheDocumentedStylesAndSizesAndClosesWithStatusZero) {
    QuelmiraProcess process;
    ASSERT_TRUE(process.start()) << "cannot start the program, error " << GetLastError();
    HWND hwnd = process.wait_for_window();
    ASSERT_NE(hwnd, nullptr) << "no visible \"Quelmira\" window appeared";

    EXPECT_EQ(GetClassLongPtrW(hwnd, GCL_STYLE), 0x23u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), 0x14CF0000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), 0x00040110u);

    // 1280 x 820 logical pixels at the run's scale (1920 x 1230 at 144 DPI).
    const RECT client = client_rect(hwnd);
    EXPECT_EQ(client.right - client.left, scaled(1280));
    EXPECT_EQ(client.bottom - client.top, scaled(820));

    RECT outer{};
    GetWindowRect(hwnd, &outer);
    RECT expected{0, 0, scaled(1280), scaled(820)};
    AdjustWindowRectExForDpi(&expected, 0x14CF0000, FALSE, 0x00040110, run_dpi());
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);

    // Asked to become tiny, the window stops at 380 x 600 logical pixels.
    SetWindowPos(hwnd, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT smallest = client_rect(hwnd);
    EXPECT_EQ(smallest.right - smallest.left, scaled(380));
    EXPECT_EQ(smallest.bottom - smallest.top, scaled(600));

    ASSERT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
    const auto status = process.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after WM_CLOSE";
    EXPECT_EQ(*status, 0u);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // This process reads another process's physical pixels, so it must not
    // be scaled itself.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-quelmira.exe\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    g_program.assign(program.begin(), program.end());
    return RUN_ALL_TESTS();
}
