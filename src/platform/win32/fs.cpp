// fs.cpp (win32) -- attributes, deletion, moving, directories, full paths, the current
// directory and the steps of a directory search.
#include "platform/fs.h"

#include <windows.h>

#include "platform/codepage.h"
#include "platform/file_backend.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "platform/win32/system_name.h"

namespace {

const wchar_t* W(const WideChar* text) { return reinterpret_cast<const wchar_t*>(text); }

// Whether the first count units of a and b are the same, ignoring case as file names do.
bool CompareStringOrdinalCase(const wchar_t* a, const wchar_t* b, size_t count) {
    if (wcslen(a) < count) return false;
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a, static_cast<int>(count), b,
                          static_cast<int>(count)) == CSTR_EQUAL;
}

SystemTime FromFileTime(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void FillCommon(FoundFile& found, DWORD attributes, DWORD sizeHigh, DWORD sizeLow,
                const FILETIME& created, const FILETIME& accessed, const FILETIME& modified) {
    found.size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    found.attributes = attributes;
    found.rawCreated = FromFileTime(created);
    found.rawAccessed = FromFileTime(accessed);
    found.rawModified = FromFileTime(modified);
}

// A failed start is no error when the folder or the file is simply not there; a failed
// continuation is none when the entries have run out.
void NoteSearchFailure(FoundFile& found, bool starting) {
    DWORD error = GetLastError();
    bool quiet = error == ERROR_NO_MORE_FILES ||
                 (starting && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND));
    if (!quiet) found.searchError = true;
}

using DeviceNameCall = ULONG(WINAPI*)(PCWSTR);

// The system's own test for a device name (CON, NUL, COM1, LPT1.txt ...) in the last step.
// Looked up before main runs, as the extraction's workers ask at the same time.
const DeviceNameCall gDeviceNameCall = reinterpret_cast<DeviceNameCall>(
    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlIsDosDeviceName_U")));

// Whether a search for this one name would find nothing, told by a look-up of its attributes:
// a search opens the folder and reads it, which under Wine costs three requests to its server
// while the look-up costs none, and the look-up of a name not yet there is what most members
// ask. Only a missing name or folder counts; every other answer, a found name included, is
// left to the search. A mask with a wildcard (the system's own ones among them) and a device
// name, which the search reports as an entry of its own, never take this way.
bool SurelyAbsent(const wchar_t* name) {
    if (wcspbrk(name, L"*?<>\"") != nullptr || gDeviceNameCall == nullptr ||
        gDeviceNameCall(name) != 0)
        return false;
    if (GetFileAttributesW(SystemName(name).wide()) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WideStep(const char* mask, const WideChar* wideMask, intptr_t* handle, FoundFile& found) {
    WideChar wide[kPathSize];
    WideOrConverted(mask, wideMask, wide);
    WIN32_FIND_DATAW data;
    if (*handle == -1) {
        // The same quiet failure as the search's own for a name that is not there.
        if (SurelyAbsent(W(wide))) return false;
        HANDLE h = FindFirstFileW(SystemName(W(wide)).wide(), &data);
        if (h == INVALID_HANDLE_VALUE) {
            NoteSearchFailure(found, true);
            return false;
        }
        *handle = reinterpret_cast<intptr_t>(h);
    } else if (!FindNextFileW(reinterpret_cast<HANDLE>(*handle), &data)) {
        NoteSearchFailure(found, false);
        return false;
    }
    // The mask's folder part followed by the found name.
    size_t folderLength = static_cast<size_t>(NamePartWide(wide) - wide);
    WideCopyN(found.wideName, wide, folderLength);
    found.wideName[folderLength] = 0;
    size_t room = kPathSize - 1 - folderLength;
    WideCopyN(found.wideName + folderLength, reinterpret_cast<const WideChar*>(data.cFileName),
              room);
    found.wideName[kPathSize - 1] = 0;
    if (!AnsiFromWide(found.wideName, found.name, kPathSize)) found.name[0] = 0;
    if (!AnsiFromWide(reinterpret_cast<const WideChar*>(data.cAlternateFileName), found.shortName,
                      kPathSize))
        found.shortName[0] = 0;
    FillCommon(found, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
               data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
    return true;
}

bool NarrowStep(const char* mask, const WideChar* wideMask, intptr_t* handle, FoundFile& found) {
    char narrow[kPathSize];
    if (mask != nullptr && mask[0] != 0)
        CopyTextBounded(narrow, mask, kPathSize);
    else if (!AnsiFromWide(WideOrEmpty(wideMask), narrow, kPathSize))
        narrow[0] = 0;
    WIN32_FIND_DATAA data;
    if (*handle == -1) {
        HANDLE h = FindFirstFileA(narrow, &data);
        if (h == INVALID_HANDLE_VALUE) {
            NoteSearchFailure(found, true);
            return false;
        }
        *handle = reinterpret_cast<intptr_t>(h);
    } else if (!FindNextFileA(reinterpret_cast<HANDLE>(*handle), &data)) {
        NoteSearchFailure(found, false);
        return false;
    }
    size_t folderLength = static_cast<size_t>(NamePart(narrow) - narrow);
    CopyBytes(found.name, narrow, folderLength);
    CopyTextBounded(found.name + folderLength, data.cFileName, kPathSize - folderLength);
    if (!WideFromAnsi(found.name, found.wideName, kPathSize)) found.wideName[0] = 0;
    CopyTextBounded(found.shortName, data.cAlternateFileName, kPathSize);
    FillCommon(found, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
               data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime);
    return true;
}

}  // namespace

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
    SystemName system(name, wideName);
    if (system.wide() != nullptr) return GetFileAttributesW(system.wide());
    return GetFileAttributesA(name);
}

bool SetAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
    SystemName system(name, wideName);
    if (system.wide() != nullptr) return SetFileAttributesW(system.wide(), attributes) != 0;
    return SetFileAttributesA(name, attributes) != 0;
}

bool SetPermissions(const char*, const WideChar*, uint32_t) { return true; }

bool HasOtherLinks(const char* name, const WideChar* wideName) {
    WideChar wide[kPathSize];
    WideOrConverted(name, wideName, wide);
    // The entry itself: a reparse point is not followed to what it leads to.
    HANDLE h = CreateFileW(
        W(wide), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool shared = GetFileInformationByHandle(h, &info) != 0 &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        info.nNumberOfLinks > 1;
    CloseHandle(h);
    return shared;
}

bool DeleteFileByName(const char* name, const WideChar* wideName) {
    SystemName system(name, wideName);
    if (system.wide() != nullptr) return DeleteFileW(system.wide()) != 0;
    return DeleteFileA(name) != 0;
}

bool MoveFileReplacing(const char* from, const WideChar* fromWide, const char* to,
                       const WideChar* toWide) {
    if (OsMajorVersion() != 0) {
        // The wide call on NT, so that either name may take the long form; a narrow name is
        // converted from the ANSI code page as the narrow call would.
        WideChar fromBuffer[kPathSize], toBuffer[kPathSize];
        SystemName fromName(W(WideOrConverted(from, fromWide, fromBuffer)));
        SystemName toName(W(WideOrConverted(to, toWide, toBuffer)));
        return MoveFileExW(fromName.wide(), toName.wide(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void FullPathName(const char* path, char* out) {
    char full[kPathSize];
    char* namePart;
    DWORD length = GetFullPathNameA(path, kPathSize, full, &namePart);
    if (length == 0 || length >= static_cast<DWORD>(kPathSize)) {
        if (out != path) CopyTextBounded(out, path, kPathSize);
        return;
    }
    CopyTextBounded(out, full, kPathSize);
}

bool SysCreateDirectory(const char* name, const WideChar* wideName) {
    SystemName system(name, wideName);
    if (system.wide() != nullptr) return CreateDirectoryW(system.wide(), nullptr) != 0;
    return CreateDirectoryA(name, nullptr) != 0;
}

bool SysRemoveDirectory(const char* name, const WideChar* wideName) {
    SystemName system(name, wideName);
    if (system.wide() != nullptr) return RemoveDirectoryW(system.wide()) != 0;
    return RemoveDirectoryA(name) != 0;
}

LinkOutcome ReplaceWithSymbolicLink(const char*, const WideChar*, const char*) {
    return LinkOutcome::NotMade;
}

bool RemoveLinkEntry(const char* name, const WideChar* wideName, bool isDirectory) {
    // The entry's own attributes: GetFileAttributes does not follow a reparse point.
    DWORD own = GetAttributes(name, wideName);
    if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    // A junction or a folder link goes with RemoveDirectory, which never enters it; a file
    // link with DeleteFile. Neither touches what the link leads to.
    if (isDirectory) return SysRemoveDirectory(name, wideName);
    return DeleteFileByName(name, wideName);
}

namespace {

using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// GetFinalPathNameByHandleW exists from Vista on; looked up once, before main runs (the
// extraction's workers call this at the same time).
const FinalPathCall gFinalPathCall = reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(
    GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));

FinalPathCall FinalPathFunction() { return gFinalPathCall; }

// The name with every link, junction and mount point followed, as the system spells it; out
// holds kSystemNameSize units.
bool ResolvedName(const wchar_t* name, wchar_t* out) {
    FinalPathCall call = FinalPathFunction();
    HANDLE h = CreateFileW(SystemName(name).wide(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD length = call(h, out, kSystemNameSize, 0);
    CloseHandle(h);
    return length != 0 && length < static_cast<DWORD>(kSystemNameSize);
}

using HandleInfoCall = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

const HandleInfoCall gHandleInfoCall = reinterpret_cast<HandleInfoCall>(reinterpret_cast<void*>(
    GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));

// The same entry's name below the root of its volume, after eight hex digits of the volume's
// serial number: Wine's final-path call stops short of a path past the plain limit, where
// this one takes any length. Both names of one comparison are to be taken this way.
bool NameBelowVolume(const wchar_t* name, wchar_t* out) {
    if (gHandleInfoCall == nullptr) return false;
    HANDLE h = CreateFileW(SystemName(name).wide(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    alignas(8) unsigned char buffer[sizeof(FILE_NAME_INFO) + kSystemNameSize * sizeof(wchar_t)];
    FILE_NAME_INFO* found = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    const bool known = GetFileInformationByHandle(h, &info) != 0 &&
                       gHandleInfoCall(h, FileNameInfo, found, sizeof buffer) != 0;
    CloseHandle(h);
    const size_t length = known ? found->FileNameLength / sizeof(wchar_t) : kSystemNameSize;
    if (length + 9 > kSystemNameSize) return false;
    for (int i = 0; i < 8; ++i)
        out[i] = L"0123456789ABCDEF"[(info.dwVolumeSerialNumber >> (28 - 4 * i)) & 0xF];
    for (size_t i = 0; i < length; ++i) out[8 + i] = found->FileName[i];
    out[8 + length] = 0;
    return true;
}

DeviceNameCall DeviceNameFunction() { return gDeviceNameCall; }

bool IsPlainRelativePath(wchar_t* path) {
    DeviceNameCall isDevice = DeviceNameFunction();
    if (isDevice == nullptr || path[0] == 0 || path[0] == L'\\' || path[0] == L'/' ||
        wcschr(path, L':') != nullptr)
        return false;
    for (wchar_t* step = path;;) {
        wchar_t* end = step;
        while (*end != 0 && *end != L'\\' && *end != L'/') ++end;
        // An empty step, or one whose last dot or blank the system would drop (".", "..",
        // ".. ", "name.").
        if (end == step || end[-1] == L'.' || end[-1] == L' ') return false;
        const wchar_t kept = *end;
        *end = 0;
        // The console's own names, which CreateFile opens whatever the folder.
        const bool device = isDevice(path) != 0 || _wcsicmp(step, L"CONIN$") == 0 ||
                            _wcsicmp(step, L"CONOUT$") == 0;
        *end = kept;
        if (device) return false;
        if (kept == 0) return true;
        step = end + 1;
    }
}

bool IsReparsePoint(const wchar_t* name) {
    DWORD a = GetFileAttributesW(SystemName(name).wide());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool SysIsPlainRelativeName(const char* name, const WideChar* wideName) {
    WideChar buffer[kPathSize];
    WideOrConverted(name, wideName, buffer);
    return IsPlainRelativePath(reinterpret_cast<wchar_t*>(buffer));
}

bool StaysInsideCurrentDir(const char* name, const WideChar* wideName) {
    return StaysInsideFolder(name, wideName, ".");
}

bool StaysInsideFolder(const char* name, const WideChar* wideName, const char* folder) {
    WideChar buffer[kPathSize];
    WideOrConverted(name, wideName, buffer);
    wchar_t* path = reinterpret_cast<wchar_t*>(buffer);
    // A plain name below the current directory whose existing steps are folders without a link
    // among them stays below it as it is spelt: only another name needs to be resolved, which
    // costs two handles.
    const bool plain = folder[0] == '.' && folder[1] == 0 && IsPlainRelativePath(path);
    // A step of dots only is a parent step once the system drops its trailing dots, and it
    // leads out wherever it stands: the steps before it need not exist.
    for (size_t i = 0, stepStart = 0;; ++i) {
        if (path[i] == 0 || path[i] == L'\\' || path[i] == L'/') {
            size_t dots = 0;
            while (stepStart + dots < i && path[stepStart + dots] == L'.') ++dots;
            if (dots >= 2 && dots == i - stepStart) return false;
            if (path[i] == 0) break;
            stepStart = i + 1;
        }
    }
    // The longest prefix that exists; a name that only sets out from a drive or a root is
    // never inside.
    size_t length = wcslen(path);
    DWORD lastAttributes = INVALID_FILE_ATTRIBUTES;
    while (length > 0) {
        path[length] = 0;
        lastAttributes = GetFileAttributesW(SystemName(path).wide());
        if (lastAttributes != INVALID_FILE_ATTRIBUTES) break;
        // A link whose target is missing still has its own entry. So has a folder that another
        // member of the run made between the two calls: its attributes can be read now, and it
        // is taken as the step it is, while a dangling link still has none.
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(SystemName(path).wide(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            lastAttributes = GetFileAttributesW(SystemName(path).wide());
            if (lastAttributes != INVALID_FILE_ATTRIBUTES) break;
            return false;
        }
        while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') --length;
        while (length > 0 && (path[length - 1] == L'\\' || path[length - 1] == L'/')) --length;
    }
    if (length == 0) return path[0] != L'\\' && path[0] != L'/';
    // Whether a link, junction or mount point is among the steps that exist (the last one's
    // attributes are known already).
    bool linked = (lastAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    for (size_t i = 1; i < length && !linked; ++i) {
        if (path[i] != L'\\' && path[i] != L'/') continue;
        wchar_t kept = path[i];
        path[i] = 0;
        linked = IsReparsePoint(path);
        path[i] = kept;
    }
    // No way to ask where a link leads: any link or junction among the steps is refused.
    if (FinalPathFunction() == nullptr) return !linked;
    // Only folders count: Wine shows a link to a file as the file it leads to.
    if (plain && !linked && (lastAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    wchar_t base[kSystemNameSize];
    wchar_t resolved[kSystemNameSize];
    WideChar folderWide[kPathSize];
    WideOrConverted(folder, nullptr, folderWide);
    const wchar_t* folderName = reinterpret_cast<const wchar_t*>(folderWide);
    if ((!ResolvedName(folderName, base) || !ResolvedName(path, resolved)) &&
        (!NameBelowVolume(folderName, base) || !NameBelowVolume(path, resolved)))
        return false;
    size_t baseLength = wcslen(base);
    while (baseLength > 0 && base[baseLength - 1] == L'\\') --baseLength;
    return CompareStringOrdinalCase(resolved, base, baseLength) &&
           (resolved[baseLength] == 0 || resolved[baseLength] == L'\\');
}

namespace {

// The folder itself, never what a reparse point there leads to; null when it is no folder or
// a reparse point.
HANDLE OpenFolderEntry(const char* name, DWORD share) {
    HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

bool SameEntry(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) != 0 && GetFileInformationByHandle(b, &y) != 0 &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

bool FolderHandle::Hold(const char* name) {
    Release();
    // No delete sharing: while the handle is open the folder cannot be renamed or removed.
    HANDLE h = OpenFolderEntry(name, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == nullptr) return false;
    native_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool FolderHandle::IsCurrentDir() const {
    if (native_ == -1) return false;
    HANDLE current = OpenFolderEntry(".", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (current == nullptr) return false;
    const bool same = SameEntry(reinterpret_cast<HANDLE>(native_), current);
    CloseHandle(current);
    return same;
}

void FolderHandle::Release() {
    if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = -1;
}

bool GetCurrentDir(char* out, uint32_t size) {
    DWORD length = GetCurrentDirectoryA(size, out);
    return length != 0 && length < size;
}

bool SetCurrentDir(const char* path) { return SetCurrentDirectoryA(path) != 0; }

bool SysSearchStep(const char* mask, const WideChar* wideMask, intptr_t* handle, FoundFile& found) {
    if (OsMajorVersion() != 0) return WideStep(mask, wideMask, handle, found);
    return NarrowStep(mask, wideMask, handle, found);
}

void SysCloseSearch(intptr_t handle) { FindClose(reinterpret_cast<HANDLE>(handle)); }
