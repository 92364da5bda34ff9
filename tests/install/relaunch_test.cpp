// relaunch_test.cpp -- the elevated copy reads back exactly the destination, password and setup
// parameters that the installer hands it, whatever blanks and quotes they hold, and the worker
// count the installer was given.
#include "install/relaunch.h"

#include <gtest/gtest.h>

#include <string>

#include "run/command_line_options.h"
#include "run/run_state.h"
#include "startup/command_line.h"
#include "support/fresh_run.h"

TEST(RelaunchTest, ElevatedCopyReadsTheValuesBack) {
    struct Case {
        const char* destination;
        const char* password;
        const char* parameters;
        int32_t workers;  // as the installer's own command line gave it
    };
    const Case cases[] = {
        {"C:\\Program Files\\App", "secret", "/quiet", kWorkersOfMachine},
        {"C:\\plain", "", "", 1},
        {"C:\\a \"quoted\" name", "pa\"ss word", "/x \"y z\"", 64},
        {"\"", "\"\"", "\"\"\"", 12},                              // quotes alone
        {"C:\\ends with\\", "-p -d", " -s1 ", kWorkersOfMachine},  // switch-like text stays a value
        {"C:\\tab\there", "  lead and trail  ", "a\"\"b", 0},      // 0: no command line was read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        char parameters[kRelaunchParametersSize];
        const bool unattended = c.password[0] == 0;
        FormatRelaunchParameters(c.destination, c.password, c.parameters, unattended, !unattended,
                                 c.workers, parameters, sizeof parameters);
        std::string line = std::string("\"C:\\dir\\setup.exe\" ") + parameters;
        FreshRunRecords();
        PublishCommandLine(ParseCommandLine(line.c_str()));
        EXPECT_STREQ(TheCommandLine().destination, c.destination);
        EXPECT_STREQ(TheCommandLine().password, c.password);
        EXPECT_STREQ(TheCommandLine().setupParameters, c.parameters);
        EXPECT_TRUE(TheCommandLine().noElevation);
        EXPECT_EQ(TheCommandLine().silentLevel, 2);
        // The licence was accepted in the first copy; the elevated one does not ask again.
        EXPECT_TRUE(TheCommandLine().acceptLicense);
        EXPECT_EQ(TheCommandLine().unattended, unattended);
        EXPECT_EQ(TheCommandLine().waitForSetup, !unattended);
        EXPECT_STREQ(TheCommandLine().ignoredSwitches, "");
        // A -j the first copy was given holds in the elevated one; without it, the default.
        EXPECT_EQ(TheCommandLine().workers, c.workers >= 1 ? c.workers : kWorkersOfMachine);
    }
    FreshRunRecords();
}

TEST(RelaunchTest, PlainValuesGiveTheUsualParameters) {
    char parameters[kRelaunchParametersSize];
    FormatRelaunchParameters("C:\\x", "pw", "/q", false, false, kWorkersOfMachine, parameters,
                             sizeof parameters);
    EXPECT_STREQ(parameters, "-el -s2 --accept \"-dC:\\x\" \"-ppw\" \"-sp/q\"");
    FormatRelaunchParameters("C:\\x", "pw", "/q", false, false, 2, parameters, sizeof parameters);
    EXPECT_STREQ(parameters, "-el -s2 --accept -j2 \"-dC:\\x\" \"-ppw\" \"-sp/q\"");
    FormatRelaunchParameters("C:\\x", "", "", true, true, 3, parameters, sizeof parameters);
    EXPECT_STREQ(parameters, "-el -s2 --accept -y -w -j3 \"-dC:\\x\" \"-p\" \"-sp\"");
    // A short buffer is cut but always terminated.
    char shortBuffer[10];
    FormatRelaunchParameters("C:\\x", "pw", "/q", false, false, 2, shortBuffer, sizeof shortBuffer);
    EXPECT_STREQ(shortBuffer, "-el -s2 -");
}
