// relaunch_test.cpp -- the elevated copy reads back exactly the destination, password and setup
// parameters that the installer hands it, whatever blanks and quotes they hold.
#include "install/relaunch.h"

#include <gtest/gtest.h>

#include <string>

#include "run/run_state.h"
#include "startup/command_line.h"

TEST(RelaunchTest, ElevatedCopyReadsTheValuesBack) {
    struct Case {
        const char* destination;
        const char* password;
        const char* parameters;
    };
    const Case cases[] = {
        {"C:\\Program Files\\App", "secret", "/quiet"},
        {"C:\\plain", "", ""},
        {"C:\\a \"quoted\" name", "pa\"ss word", "/x \"y z\""},
        {"\"", "\"\"", "\"\"\""},               // quotes alone
        {"C:\\ends with\\", "-p -d", " -s1 "},  // switch-like text stays a value
        {"C:\\tab\there", "  lead and trail  ", "a\"\"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        char parameters[kRelaunchParametersSize];
        const bool unattended = c.password[0] == 0;
        FormatRelaunchParameters(c.destination, c.password, c.parameters, unattended, parameters,
                                 sizeof parameters);
        std::string line = std::string("\"C:\\dir\\setup.exe\" ") + parameters;
        gRunState = RunState{};
        ParseCommandLine(line.c_str());
        EXPECT_STREQ(gRunState.destinationFromCommandLine, c.destination);
        EXPECT_STREQ(gRunState.password, c.password);
        EXPECT_STREQ(gRunState.setupParameters, c.parameters);
        EXPECT_TRUE(gRunState.noElevation);
        EXPECT_EQ(gRunState.silentLevel, 2);
        // The licence was accepted in the first copy; the elevated one does not ask again.
        EXPECT_TRUE(gRunState.acceptLicense);
        EXPECT_EQ(gRunState.unattended, unattended);
        EXPECT_FALSE(gRunState.unknownSwitch);
    }
    gRunState = RunState{};
}

TEST(RelaunchTest, PlainValuesGiveTheUsualParameters) {
    char parameters[kRelaunchParametersSize];
    FormatRelaunchParameters("C:\\x", "pw", "/q", false, parameters, sizeof parameters);
    EXPECT_STREQ(parameters, "-el -s2 --accept \"-dC:\\x\" \"-ppw\" \"-sp/q\"");
    // A short buffer is cut but always terminated.
    char shortBuffer[10];
    FormatRelaunchParameters("C:\\x", "pw", "/q", false, shortBuffer, sizeof shortBuffer);
    EXPECT_STREQ(shortBuffer, "-el -s2 -");
}
