#pragma once

// Helpers shared by the Windows-side setup tests: files, registry values,
// processes and waiting for a condition with a generous time limit.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace quelmira::setup_test {

// Set by main(): the folder that holds the setups and the signed files.
inline std::wstring g_fixtures;

inline std::wstring fixture(const std::wstring& name) { return g_fixtures + L"\\" + name; }

template <class Condition>
bool wait_for(Condition condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

inline bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string read_file(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const std::wstring& name) {
    wchar_t value[2048];
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

inline std::optional<DWORD> registry_number(HKEY root, const std::wstring& key, const std::wstring& name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

inline bool registry_key_exists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

inline void set_registry_text(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    RegSetKeyValueW(root, key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Runs a command line, waits for it to end (at most `limit`) and returns its
// exit code; nothing when it could not start or did not end in time (it is
// then killed).
inline std::optional<DWORD> run(const std::wstring& command_line,
                                std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    std::wstring command = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    std::optional<DWORD> result;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = code;
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return result;
}

inline std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

inline std::wstring environment(const wchar_t* name) {
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

// The test program's own folder for scratch files (in the Wine prefix).
inline std::wstring scratch(const std::wstring& name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"quelmira-setup-test-" + name;
}

}  // namespace quelmira::setup_test
