// system_library_test.cpp -- system DLLs come from the system folder both ways the loader may be
// asked: with the search flag of newer loaders, and by full path as on systems without it.
#include "platform/win32/system_library.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string ModuleFolder(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    std::string name(path, length);
    return Lower(name.substr(0, name.find_last_of('\\')));
}

std::string SystemFolder() {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return Lower(std::string(path, length));
}

TEST(SystemLibrary, BothWaysLoadFromTheSystemFolder) {
    for (bool searchFlagKnown : {true, false}) {
        SCOPED_TRACE(searchFlagKnown ? "search flag" : "full path");
        for (const char* name : {"riched20.dll", "shell32.dll", "ole32.dll"}) {
            HMODULE module = LoadSystemLibrary(name, searchFlagKnown);
            ASSERT_NE(module, nullptr) << name;
            EXPECT_EQ(ModuleFolder(module), SystemFolder()) << name;
            FreeLibrary(module);
        }
    }
}

TEST(SystemLibrary, AnOverlongNameIsRefused) {
    std::string name(MAX_PATH * 4, 'a');
    EXPECT_EQ(LoadSystemLibrary(name.c_str(), false), nullptr);
}

}  // namespace
