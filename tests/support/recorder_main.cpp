// recorder_main.cpp -- a console program that tests start in place of an installer's programs:
// it appends what it was started with to the file named by VELKOR_RECORD, one record of four
// lines per start:
//   command=<the whole command line>
//   directory=<the current directory>
//   sfxcmd=<the variable's value>
//   sfxname=<the variable's value>
// A variable that is not set gives an empty value.
#include <windows.h>

#include <cstdio>

namespace {

void WriteVariable(FILE* out, const char* name) {
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) value[0] = 0;
    fprintf(out, "%s=%s\n", name, value);
}

}  // namespace

int main() {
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
    fclose(out);
    return 0;
}
