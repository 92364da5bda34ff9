// relaunch.cpp -- the parameters with which the installer starts its elevated copy.
#include "install/relaunch.h"

#include "platform/strings.h"

namespace {

// Process-wide: the Windows front end starts the copy, and the install sequence, below it, must
// leave Setup to that copy. Written only by NoteElevatedCopyRuns.
bool gElevatedCopyRuns;

struct Writer {
    char* out;
    char* limit;  // the terminator's place

    void Put(char c) {
        if (out < limit) *out++ = c;
    }
    void Put(const char* text) {
        while (*text != 0) Put(*text++);
    }
    // One quoted switch token: inside a quoted part "" reads back as one literal quote.
    void PutSwitch(const char* name, const char* value) {
        Put(" \"");
        Put(name);
        for (const char* p = value; *p != 0; ++p) {
            if (*p == '"') Put('"');
            Put(*p);
        }
        Put('"');
    }
};

}  // namespace

void NoteElevatedCopyRuns() { gElevatedCopyRuns = true; }
bool ElevatedCopyRuns() { return gElevatedCopyRuns; }

void FormatRelaunchParameters(const char* destination, const char* password,
                              const char* setupParameters, bool unattended, bool waitForSetup,
                              int32_t workers, char* out, size_t outSize) {
    if (outSize == 0) return;
    Writer writer{out, out + outSize - 1};
    writer.Put(unattended ? "-el -s2 --accept -y" : "-el -s2 --accept");
    if (waitForSetup) writer.Put(" -w");
    if (workers >= 1) {
        char count[16];
        FormatText(count, " -j%d", static_cast<int>(workers));
        writer.Put(count);
    }
    writer.PutSwitch("-d", destination);
    writer.PutSwitch("-p", password);
    writer.PutSwitch("-sp", setupParameters);
    *writer.out = 0;
}
