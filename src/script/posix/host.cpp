// host.cpp -- the Linux program's script host: captions and the destination are kept for the
// console run, the environment is expanded from the process's own, the program folder of a
// plain Path is /opt for root and ~/.local/opt for everyone else, and the actions are the
// Linux ones of actions.cpp.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/strings.h"
#include "script/actions.h"
#include "script/console_host.h"
#include "script/script.h"

namespace {

void SetCaption(void* window, const char* text) {
    if (window == nullptr) return;
    CopyTextBounded(static_cast<ConsoleScriptWindow*>(window)->caption, text, kPathSize);
}

void SetDestination(void* window, const char* folder, const char*) {
    if (window == nullptr) return;
    CopyTextBounded(static_cast<ConsoleScriptWindow*>(window)->destination, folder, kPathSize);
}

// The folder below which a plain Path value goes: /opt when run as root, else ~/.local/opt.
bool ReadProgramFilesDir(char* out, int size) {
    if (geteuid() == 0) {
        CopyTextBounded(out, "/opt", static_cast<size_t>(size));
        return true;
    }
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    if (TextLength(home) + 12 >= static_cast<size_t>(size)) return false;
    FormatText(out, "%s/.local/opt", home);
    return true;
}

// %name% becomes the variable's value; an unknown name, and a "%" without a closing one,
// stay as written. The result is cut to size - 1 characters.
void ExpandEnvironment(const char* value, char* out, int size) {
    if (size <= 0) return;
    char* put = out;
    char* limit = out + size - 1;
    auto append = [&](const char* text, size_t count) {
        while (count > 0 && *text != 0 && put < limit) {
            *put++ = *text++;
            --count;
        }
    };
    const char* p = value;
    while (*p != 0 && put < limit) {
        const char* closing = *p == '%' ? FindChar(p + 1, '%') : nullptr;
        if (closing == nullptr) {
            *put++ = *p++;
            continue;
        }
        char name[kScriptLineLimit];
        size_t nameLength = static_cast<size_t>(closing - p - 1);
        CopyBytes(name, p + 1, nameLength);
        name[nameLength] = 0;
        const char* found = nameLength > 0 ? getenv(name) : nullptr;
        if (found != nullptr)
            append(found, TextLength(found));
        else
            append(p, nameLength + 2);
        p = closing + 1;
    }
    *put = 0;
}

}  // namespace

ScriptHost gScriptHost = {
    SetCaption, SetDestination,    ReadProgramFilesDir, LoadSavedDestination,
    RunProgram, ShortcutAction,    DeleteAction,        TempModeAction,
    nullptr,    ExpandEnvironment,
};
