// text_fuzz.cpp -- libFuzzer target for the text readers that take outside input: the command
// line, UTF-8 names, script fields and member paths. The input, cut at its first NUL, is given
// to each of them; the first byte also picks the capacity of the UTF-16 conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/base.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "script/script.h"
#include "startup/command_line.h"
#include "startup/run_state.h"

namespace {

bool TerminatedWithin(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The member path invariant: nothing in front that leaves the destination, and no parent step
// anywhere in it.
void CheckSafePath(const std::string& input, const char* result) {
    const char* why = nullptr;
    if (result[0] != 0 && result[1] == ':')
        why = "drive in front";
    else if (IsSeparator(result[0]))
        why = "separator or network prefix in front";
    else if (result[0] == '.' && result[1] == '.' && (result[2] == 0 || IsSeparator(result[2])))
        why = "parent step in front";
    else {
        for (const char* p = result; *p != 0; ++p) {
            if (IsSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsSeparator(p[3])) {
                why = "parent step inside";
                break;
            }
        }
    }
    if (why != nullptr) Finding(why, "SafeRelativePath(\"" + input + "\") = \"" + result + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    // Exactly the text and its terminator, so that reading past the end is caught.
    char* text = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(text, data, length);
    text[length] = 0;

    // Command line: every kept value stays terminated within its field.
    gRunState = RunState{};
    ParseCommandLine(text);
    if (!TerminatedWithin(gRunState.destinationFromCommandLine,
                          sizeof gRunState.destinationFromCommandLine) ||
        !TerminatedWithin(gRunState.password, sizeof gRunState.password) ||
        !TerminatedWithin(gRunState.setupParameters, sizeof gRunState.setupParameters)) {
        Finding("ParseCommandLine left a field unterminated", text);
    }
    if (gRunState.silentLevel < 0 || gRunState.silentLevel > 2)
        Finding("ParseCommandLine set an unknown silent level", text);
    char withoutPassword[kPathSize];
    CommandLineWithoutPassword(text, withoutPassword, sizeof withoutPassword);
    if (!TerminatedWithin(withoutPassword, sizeof withoutPassword))
        Finding("CommandLineWithoutPassword left its output unterminated", text);

    // UTF-8 to UTF-16 into a block of exactly the capacity asked for (1 to 1024 units).
    const int capacity = 1 + (data[0] * 4) % kPathSize;
    WideChar* wide = static_cast<WideChar*>(std::malloc(capacity * sizeof(WideChar)));
    WideFromUtf8(text, wide, capacity);
    bool terminated = false;
    for (int i = 0; i < capacity && !terminated; ++i) terminated = wide[i] == 0;
    if (!terminated) Finding("WideFromUtf8 left its output unterminated", text);
    std::free(wide);

    // Script fields: a value is at most one script line; every call moves on.
    if (length < static_cast<size_t>(kScriptLineLimit)) {
        char* field = static_cast<char*>(std::malloc(kScriptLineLimit));
        const char* cursor = text;
        size_t calls = 0;
        while (cursor != nullptr) {
            const char* next = SplitField(cursor, field);
            if (!TerminatedWithin(field, kScriptLineLimit))
                Finding("SplitField left its field unterminated", text);
            if (next != nullptr && (next <= cursor || next > text + length))
                Finding("SplitField did not move on", text);
            cursor = next;
            if (++calls > length + 1) Finding("SplitField never ends", text);
        }
        std::free(field);
    }

    // Member paths: the engine's names are at most 1023 bytes.
    if (length < static_cast<size_t>(kPathSize)) {
        char* path = static_cast<char*>(std::malloc(length + 1));
        std::memcpy(path, text, length + 1);
        char out[kPathSize];
        char* result = SafeRelativePath(path, out);
        if (result < path || result > path + length)
            Finding("SafeRelativePath left its path", text);
        if (std::strcmp(result, out) != 0) Finding("SafeRelativePath copy differs", text);
        CheckSafePath(text, result);
        std::free(path);
    }
    std::free(text);
    return 0;
}
