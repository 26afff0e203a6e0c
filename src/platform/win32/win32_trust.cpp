// The trust rule of an elevated process: whether its token is elevated, and whether a file or
// folder is one that only this account, the administrators or the system own.
#include "platform/win32/file_owner.h"
#include "platform/win32/win32_platform.h"

#include <windows.h>

namespace spylerom::platform {

Rights Win32Platform::rights() const {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return Rights::Ordinary;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    // An elevated token is still its own account's (UAC), started with that account's own
    // environment: like root started by root, its folders stay, and what it reads must pass
    // trustedPath.
    return elevated ? Rights::Root : Rights::Ordinary;
}

bool Win32Platform::trustedPath(const std::string& path, Error& err) const {
    if (rights() == Rights::Ordinary)
        return true;
    // The entry itself, not what a reparse point at it leads to. Who else may write it is left
    // to its access list; its owner says who set that list.
    const HANDLE object = CreateFileW(
        widen(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (object == INVALID_HANDLE_VALUE) {
        err = lastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool link =
        GetFileInformationByHandle(object, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    const bool owned = ownedByMe(object, true);
    CloseHandle(object);
    if (link || !owned) {
        err = errorFromWin32(ERROR_ACCESS_DENIED);
        err.message = path + (link ? " is a link" : " is owned by another account");
        return false;
    }
    return true;
}

} // namespace spylerom::platform
