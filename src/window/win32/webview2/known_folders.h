#pragma once

// The known folders the loader and the host look up, as our own copies of
// the documented IDs. MinGW's FOLDERID_* constants all live in one object of
// libuuid together with thousands of other IDs, which a single reference
// would add to the program (about 130 KB). tests/win32/webview2/api_test.cpp
// checks each copy against the SDK's constant.

#include <windows.h>
#include <shlobj.h>

namespace quelmira::window::win32::webview2 {

// FOLDERID_LocalAppData: %LOCALAPPDATA% (C:\Users\<user>\AppData\Local).
inline constexpr KNOWNFOLDERID kLocalAppDataFolder = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
// FOLDERID_ProgramFilesX86: C:\Program Files (x86).
inline constexpr KNOWNFOLDERID kProgramFilesX86Folder = {
    0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};

}  // namespace quelmira::window::win32::webview2
