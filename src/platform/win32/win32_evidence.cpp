// What a fill can show of its own work on Windows: where its files' clusters lie
// (FSCTL_GET_RETRIEVAL_POINTERS), the compressed attribute cleared, reading them back without
// buffering, and background-mode disk access. What to make of the figures is the fill's.
#include "platform/win32/win32_platform.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace spylerom::platform {

namespace {

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

bool fail(Error& err) {
    err = lastError();
    return false;
}

bool fail(Error& err, DWORD code) {
    err = errorFromWin32(code);
    return false;
}

// One answer of FSCTL_GET_RETRIEVAL_POINTERS, with room for many runs.
struct RunsBuffer {
    RETRIEVAL_POINTERS_BUFFER head;
    LARGE_INTEGER more[2 * 1024];
};

} // namespace

bool Win32Platform::disableCompression(FileHandle file, Error& err) {
    USHORT format = COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    if (DeviceIoControl(handleOf(file), FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                        nullptr))
        return true;
    const DWORD code = GetLastError();
    return fail(err, code == ERROR_INVALID_FUNCTION ? ERROR_NOT_SUPPORTED : code);
}

bool Win32Platform::fileExtents(FileHandle file, std::vector<FileExtent>& out, Error& err) {
    out.clear();
    if (!FlushFileBuffers(handleOf(file)))
        return fail(err);
    const std::size_t cluster = geometryOf(file).cluster;
    if (cluster == 0)
        return fail(err, ERROR_NOT_SUPPORTED);
    auto runs = std::make_unique<RunsBuffer>();
    STARTING_VCN_INPUT_BUFFER start{};
    for (;;) {
        DWORD returned = 0;
        const bool all = DeviceIoControl(handleOf(file), FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start,
                                         runs.get(), sizeof(RunsBuffer), &returned, nullptr);
        const DWORD code = all ? ERROR_SUCCESS : GetLastError();
        if (code == ERROR_HANDLE_EOF)
            return true; // nothing outside the file's record
        if (code != ERROR_SUCCESS && code != ERROR_MORE_DATA)
            return fail(err, code == ERROR_INVALID_FUNCTION ? ERROR_NOT_SUPPORTED : code);
        LONGLONG vcn = runs->head.StartingVcn.QuadPart;
        for (DWORD i = 0; i < runs->head.ExtentCount; ++i) {
            const LONGLONG next = runs->head.Extents[i].NextVcn.QuadPart;
            const LONGLONG lcn = runs->head.Extents[i].Lcn.QuadPart;
            FileExtent extent;
            extent.offset = static_cast<std::uint64_t>(vcn) * cluster;
            extent.length = static_cast<std::uint64_t>(next - vcn) * cluster;
            // No cluster behind a run: a compressed unit's saved clusters, or a hole.
            extent.encoded = lcn < 0;
            extent.physical = lcn < 0 ? 0 : static_cast<std::uint64_t>(lcn) * cluster;
            out.push_back(extent);
            vcn = next;
        }
        if (code == ERROR_SUCCESS || runs->head.ExtentCount == 0)
            return true;
        start.StartingVcn.QuadPart = vcn;
    }
}

FileHandle Win32Platform::openReadBack(FileHandle file, std::size_t& alignment, Error& err) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    alignment = geometryOf(file).sector;
    HANDLE read = alignment != 0 ? ReOpenFile(handleOf(file), GENERIC_READ, kShare, FILE_FLAG_NO_BUFFERING)
                                 : INVALID_HANDLE_VALUE;
    if (read == INVALID_HANDLE_VALUE) {
        alignment = 0;
        read = ReOpenFile(handleOf(file), GENERIC_READ, kShare, 0);
    }
    if (read == INVALID_HANDLE_VALUE) {
        err = lastError();
        return kInvalidFile;
    }
    return reinterpret_cast<FileHandle>(read);
}

FileHandle Win32Platform::openVolumeDevice(FolderHandle, std::size_t& alignment, Error& err) {
    // Reading a volume's clusters needs the volume opened whole, which Windows grants only to an
    // administrator and which competes with the volume's own locks: not done here.
    alignment = 0;
    err = errorFromWin32(ERROR_NOT_SUPPORTED);
    return kInvalidFile;
}

bool Win32Platform::readAt(FileHandle file, std::uint64_t offset, void* data, std::size_t size,
                           std::size_t& got, Error& err) {
    got = 0;
    auto* out = static_cast<char*>(data);
    while (got < size) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(handleOf(file), out + got, ask, &n, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            return fail(err, code);
        }
        if (n == 0)
            break;
        got += n;
    }
    return true;
}

bool Win32Platform::setIdleIoPriority(Error& err) {
    // Background mode: the process's disk access (and its threads', present and future) gets
    // the lowest priority.
    return SetPriorityClass(GetCurrentProcess(), PROCESS_MODE_BACKGROUND_BEGIN) || fail(err);
}

} // namespace spylerom::platform
