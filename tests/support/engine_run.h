// engine_run.h -- runs the extraction engine on a module file made in a test, from inside a
// fresh destination folder, and reports what it produced.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/run_extraction.h"
#include "platform/fs.h"
#include "run/error_state.h"
#include "support/run_fixture.h"
#include "support/test_files.h"
#include "support/zip_builder.h"

class EngineTest : public RunTest {
  protected:
    // Also empties the destination, so that a table of cases can start each case afresh.
    void SetUp() override {
        RunTest::SetUp();
        RemoveTree(out.path());
        MakeDirectories(out.path());
    }

    // Writes the module file (the program's stand-in followed by the archive) as setup.exe in
    // its own folder and extracts it into `out`. Returns the engine result.
    int Run(const Bytes& module) {
        modulePath = moduleDir.Join("setup.exe");
        EXPECT_TRUE(WriteWholeFile(modulePath, module));
        return RunPath(modulePath);
    }

    int RunPath(const std::string& path) {
        char saved[1024];
        EXPECT_TRUE(GetCurrentDir(saved, sizeof(saved)));
        EXPECT_TRUE(SetCurrentDir(out.path().c_str()));
        int result = RunExtraction(path.c_str(), nullptr);
        EXPECT_TRUE(SetCurrentDir(saved));
        return result;
    }

    std::string Out(const std::string& relative) const {
        return out.Join(NativeSeparators(relative));
    }

    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const ShownLine& line : ShownLines()) {
            if (line.isError) errors.push_back(line.text);
        }
        return errors;
    }

    bool HasError(const std::string& text) const {
        for (const std::string& e : Errors()) {
            if (e == text) return true;
        }
        return false;
    }

    // The file's modification time as an MS-DOS value in local time.
    uint32_t DosTimeOf(const std::string& path) const {
        FoundFile found;
        if (!FindFile(path.c_str(), nullptr, found)) return 0;
        return TimeToDos(found.modifiedTime);
    }

    static Bytes Prefix(size_t n) { return Bytes(n, 0x11); }

    TempDir moduleDir;
    TempDir out;
    std::string modulePath;
};

inline uint32_t DosValue(uint16_t date, uint16_t time) {
    return (static_cast<uint32_t>(date) << 16) | time;
}
