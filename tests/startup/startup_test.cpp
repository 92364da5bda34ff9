// startup_test.cpp -- the Linux program's arguments joined into a command line that gives them
// back, and the shutdown's exit code for a cancelled run.
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line_options.h"
#include "run/run_control.h"
#include "startup/command_line.h"
#include "support/fresh_run.h"
#include "support/run_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace {

// The process environment as a started program inherits it (not the C library's copy).
std::string Variable(const char* name, bool* present) {
#ifdef _WIN32
    char value[4096];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    *present = length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    // A value that does not fit makes the call return the size it needs, at least sizeof value, so
    // it comes back as an empty string and never reads past the buffer.
    return length < sizeof value ? std::string(value, length) : std::string();
#else
    const char* value = getenv(name);
    *present = value != nullptr;
    // A null pointer cannot become a std::string, so an unset variable gives the same empty text
    // as one set to nothing, and only *present tells the two apart.
    return value ? value : "";
#endif
}

void RemoveVariable(const char* name) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, nullptr);
#else
    unsetenv(name);
#endif
}

// The arguments are taken by value so that JoinArguments gets writable strings, as argv would be.
// The pointers lead into that copy, which must not change until the call returns. &a[0] is valid
// for an empty string too, where it is the terminator.
std::string Join(std::vector<std::string> arguments, size_t size = 4096) {
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(&a[0]);
    std::vector<char> out(size);
    JoinArguments(static_cast<int>(pointers.size()), pointers.data(), out.data(), size);
    return out.data();
}

}  // namespace

using StartupTest = RunTest;

TEST_F(StartupTest, StartPublishesTheCommandLineWithoutItsPassword) {
    bool present = false;
    StartProcess("\"C:\\My Setup\\setup.exe\" -pSecret -s2 -dC:\\App");
    EXPECT_EQ(Variable("sfxcmd", &present), "\"C:\\My Setup\\setup.exe\" -s2 -dC:\\App");
    EXPECT_TRUE(present);
    EXPECT_STREQ(TheCommandLine().password, "Secret");
    EXPECT_EQ(TheCommandLine().silentLevel, 2);
    EXPECT_STREQ(TheCommandLine().destination, "C:\\App");

    snprintf(gRunState.moduleName, sizeof gRunState.moduleName, "%s", "C:\\My Setup\\setup.exe");
    PublishModuleName();
    EXPECT_EQ(Variable("sfxname", &present), "C:\\My Setup\\setup.exe");

    // Without a command line nothing is read and nothing published.
    RemoveVariable("sfxcmd");
    FreshRunRecords();
    StartProcess(nullptr);
    Variable("sfxcmd", &present);
    EXPECT_FALSE(present);
}

TEST_F(StartupTest, JoinedArgumentsComeBackFromTheSwitches) {
    const char* folders[] = {
        "C:\\Program Files\\App", "\"quoted\"", "a\"b", "\"", "\"\"", "\"\"\"", "a\tb c",
        "ends with \"",           "plain",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        std::string line = Join({"/opt/my setup/run", std::string("-d") + folder, "-sp/q \"x\""});
        FreshRunRecords();
        PublishCommandLine(ParseCommandLine(line.c_str()));
        EXPECT_STREQ(TheCommandLine().destination, folder);
        EXPECT_STREQ(TheCommandLine().setupParameters, "/q \"x\"");
    }
}

TEST_F(StartupTest, JoinLeavesOutEmptyArgumentsAndWhatDoesNotFit) {
    EXPECT_EQ(Join({"run", "", "-s2"}), "run -s2");
    // "/p/run -s" takes 9 characters of the 12. The next argument is 13 characters long and is
    // dropped whole, not cut to a wrong folder.
    EXPECT_EQ(Join({"/p/run", "-s", "-dlong folder"}, 12), "/p/run -s");
    EXPECT_EQ(Join({"a b"}), "\"a b\"");
}

TEST_F(StartupTest, FinishRunTurnsACancelWithoutErrorIntoUserBreak) {
    struct Case {
        int32_t held;
        int32_t cancelState;
        int32_t exitCode;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 255}, {3, 1, 3}, {1, 2, 1}, {0, 2, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " " << c.cancelState);
        FreshRunRecords();
        gErrorState.code = c.held;
        ResetRunControl(static_cast<CancelState>(c.cancelState));
        FinishRun();
        EXPECT_EQ(gErrorState.code, c.exitCode);
        EXPECT_EQ(CurrentCancelState(), 2);
    }
}
