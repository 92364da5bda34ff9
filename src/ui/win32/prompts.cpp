// prompts.cpp -- the engine's questions about existing files and passwords, answered from the
// run state: replace when every file is to be replaced, keep the file otherwise, and use the
// password of the command line.
#include "archive/engine_state.h"
#include "platform/fs.h"
#include "platform/strings.h"
#include "startup/run_state.h"
#include "ui/ui_hooks.h"

namespace {

constexpr int kPasswordSize = 128;

// The password prompt's own buffer of the typed text (at most 127 characters), wiped at
// shutdown.
char gTypedPassword[kPasswordSize];

// Copies at most length characters and always terminates (the buffer has room for length + 1).
void CopyPassword(char* buffer, int length, const char* password) {
    int i = 0;
    for (; i < length && password[i] != 0; ++i) buffer[i] = password[i];
    buffer[i] = 0;
}

}  // namespace

void AskReplace(char* reply, char* nameBuffer, uint64_t, uint32_t) {
    if (!gRunState.overwriteAll) {
        *reply = kReplySkip;
        return;
    }
    // Cleared so that a read-only file can be overwritten; a failure shows up later, when the
    // engine cannot create the file.
    SetAttributes(nameBuffer, nullptr, 0);
    *reply = kReplyReplace;
}

bool AskPassword(const char*, char* buffer, int length) {
    CopyPassword(buffer, length, gRunState.password);
    return buffer[0] != 0;
}

int PasswordCallback(char* buffer) {
    return AskPassword(gEngine.displayName, buffer, kPasswordSize) ? 0 : -2;
}

void ClearTypedPassword() { FillBytes(gTypedPassword, 0, sizeof gTypedPassword); }
