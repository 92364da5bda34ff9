// text_fuzz.cpp -- libFuzzer target for the text readers that take outside input: the command
// line, UTF-8 names, script fields and member paths. The input, cut at its first NUL, is given
// to each of them; the first byte also picks the capacity of the UTF-16 conversion, whose
// output is compared with a decoder written out from the rules.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/base.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "run/command_line_options.h"
#include "script/script.h"
#include "startup/command_line.h"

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

// UTF-8 to UTF-16 written out from the rules (RFC 3629): decoding stops at the first
// malformed, overlong or surrogate sequence, at a code point above U+10FFFF, and where the
// next character no longer fits before the terminator.
std::vector<WideChar> ReferenceUtf16(const unsigned char* in, int capacity) {
    std::vector<WideChar> out;
    const size_t room = static_cast<size_t>(capacity) - 1;
    while (*in != 0) {
        int length;
        uint32_t code;
        if (*in < 0x80) {
            length = 1, code = *in;
        } else if (*in >= 0xC0 && *in < 0xE0) {
            length = 2, code = *in & 0x1Fu;
        } else if (*in >= 0xE0 && *in < 0xF0) {
            length = 3, code = *in & 0x0Fu;
        } else if (*in >= 0xF0 && *in < 0xF8) {
            length = 4, code = *in & 0x07u;
        } else {
            break;
        }
        int i = 1;
        for (; i < length && (in[i] & 0xC0) == 0x80; ++i) code = code << 6 | (in[i] & 0x3Fu);
        if (i < length) break;
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) break;
        const size_t units = code > 0xFFFF ? 2 : 1;
        if (out.size() + units > room) break;
        if (units == 1) {
            out.push_back(static_cast<WideChar>(code));
        } else {
            out.push_back(static_cast<WideChar>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<WideChar>(0xDC00 + (code & 0x3FF)));
        }
        in += length;
    }
    return out;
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
    static CommandLineOptions parsed;
    parsed = ParseCommandLine(text);
    if (!TerminatedWithin(parsed.destination, sizeof parsed.destination) ||
        !TerminatedWithin(parsed.password, sizeof parsed.password) ||
        !TerminatedWithin(parsed.setupParameters, sizeof parsed.setupParameters)) {
        Finding("ParseCommandLine left a field unterminated", text);
    }
    if (parsed.silentLevel < 0 || parsed.silentLevel > 2)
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
    const std::vector<WideChar> expected =
        ReferenceUtf16(reinterpret_cast<const unsigned char*>(text), capacity);
    if (WideLength(wide) != expected.size() ||
        !std::equal(expected.begin(), expected.end(), wide)) {
        Finding("WideFromUtf8 differs from the rules", text);
    }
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
