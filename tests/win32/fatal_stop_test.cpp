// The fatal stop of the Windows build, for real: a child process (this same
// program, started with --fatal-child) calls it, and the parent reads the
// child's standard error and exit code.

#include <windows.h>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "support/fatal.h"

namespace {

struct ChildResult {
    DWORD exit_code = 0;
    std::string stderr_text;
};

ChildResult run_child(const wchar_t* mode) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + mode;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = write_end;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &process));
    CloseHandle(write_end);

    ChildResult result;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) result.stderr_text.append(buffer, n);
    CloseHandle(read_end);
    // Generous: a loaded machine running Wine can be slow.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

TEST(FatalStop, ReportsOnStandardErrorAndFailsFast) {
    const ChildResult child = run_child(L"--fatal-child");
    // The fail-fast service ends the process with STATUS_STACK_BUFFER_OVERRUN
    // (0xC0000409), the code Windows reports for every fail-fast exit; the
    // subcode (7) goes to error reporting, not to the exit code.
    EXPECT_EQ(child.exit_code, 0xC0000409u) << std::hex << child.exit_code;
    EXPECT_NE(child.stderr_text.find("thread 'main'"), std::string::npos) << child.stderr_text;
    EXPECT_NE(child.stderr_text.find("error while running Quelmira desktop app: test failure"), std::string::npos)
        << child.stderr_text;
    // No clean-up ran: the atexit handler of the child wrote nothing.
    EXPECT_EQ(child.stderr_text.find("atexit ran"), std::string::npos) << child.stderr_text;
}

// An exception that nothing catches ends the program like any fatal error,
// naming what was thrown, instead of a bare abort.
TEST(FatalStop, EscapedExceptionIsAFatalStop) {
    struct Case {
        const wchar_t* mode;
        const char* report;
    };
    for (const Case& c : {Case{L"--throw-child", "uncaught exception: the clinic page broke"},
                          Case{L"--throw-int-child", "uncaught exception of a type that is not std::exception"},
                          Case{L"--terminate-child", "std::terminate called without an exception"}}) {
        const ChildResult child = run_child(c.mode);
        EXPECT_EQ(child.exit_code, 0xC0000409u) << std::hex << child.exit_code;
        EXPECT_NE(child.stderr_text.find(c.report), std::string::npos) << child.stderr_text;
        EXPECT_EQ(child.stderr_text.find("atexit ran"), std::string::npos) << child.stderr_text;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--fatal-child") {
        quelmira::support::set_current_thread_name("main");
        std::atexit([] { std::fputs("atexit ran\n", stderr); });
        quelmira::support::fatal_stop("error while running Quelmira desktop app: test failure");
    }
    if (argc > 1 && std::string(argv[1]) == "--throw-child") {
        std::atexit([] { std::fputs("atexit ran\n", stderr); });
        throw std::runtime_error("the clinic page broke");
    }
    if (argc > 1 && std::string(argv[1]) == "--throw-int-child") {
        std::atexit([] { std::fputs("atexit ran\n", stderr); });
        throw 42;
    }
    if (argc > 1 && std::string(argv[1]) == "--terminate-child") {
        std::atexit([] { std::fputs("atexit ran\n", stderr); });
        std::terminate();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
