// recorder_main.cpp -- a console program that tests start in place of an installer's programs:
// it appends what it was started with to the file named by VELKOR_RECORD, one record of four
// lines per start:
//   command=<the whole command line>
//   directory=<the current directory>
//   sfxcmd=<the variable's value>
//   sfxname=<the variable's value>
//   windows=<visible>/<all> top-level windows of the process that started it
// A variable that is not set gives an empty value. VELKOR_RECORD_DELAY (milliseconds) holds the
// record back that long, and VELKOR_RECORD_EXIT is the exit code (0 when unset): a Setup program
// that takes its time and reports a failure of its own.
#include <windows.h>
// Needs windows.h ahead of it.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

namespace {

void WriteVariable(FILE* out, const char* name) {
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) value[0] = 0;
    fprintf(out, "%s=%s\n", name, value);
}

DWORD ParentProcessId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

struct WindowCount {
    DWORD process;
    int visible;
    int all;
};

BOOL CALLBACK CountWindow(HWND window, LPARAM context) {
    WindowCount* count = reinterpret_cast<WindowCount*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == count->process) {
        ++count->all;
        if (IsWindowVisible(window)) ++count->visible;
    }
    return TRUE;
}

// A number from the environment, 0 when the variable is unset.
int NumberVariable(const char* name) {
    char value[32];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return 0;
    return atoi(value);
}

}  // namespace

int main() {
    Sleep(static_cast<DWORD>(NumberVariable("VELKOR_RECORD_DELAY")));
    char recordName[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("VELKOR_RECORD", recordName, sizeof recordName);
    if (length == 0 || length >= sizeof recordName) return 2;
    FILE* out = fopen(recordName, "ab");
    if (out == nullptr) return 3;
    char directory[MAX_PATH];
    length = GetCurrentDirectoryA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) directory[0] = 0;
    fprintf(out, "command=%s\n", GetCommandLineA());
    fprintf(out, "directory=%s\n", directory);
    WriteVariable(out, "sfxcmd");
    WriteVariable(out, "sfxname");
    WindowCount count = {ParentProcessId(), 0, 0};
    if (count.process != 0) EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
    fprintf(out, "windows=%d/%d\n", count.visible, count.all);
    fclose(out);
    return NumberVariable("VELKOR_RECORD_EXIT");
}
