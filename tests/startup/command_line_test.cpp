// command_line_test.cpp -- token rules and switches of the command line, and the command line
// with its passwords left out.
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line_options.h"
#include "support/fresh_run.h"
#include "support/run_fixture.h"

namespace {

struct Switches {
    std::string destination;
    std::string password;
    std::string parameters;
    int32_t level;
    bool fromCommandLine;
    bool noElevation;
};

Switches Parse(const std::string& line) {
    FreshRunRecords();
    PublishCommandLine(ParseCommandLine(line.c_str()));
    return {TheCommandLine().destination,     TheCommandLine().password,
            TheCommandLine().setupParameters, TheCommandLine().silentLevel,
            TheCommandLine().silent,          TheCommandLine().noElevation};
}

void ExpectSwitches(const Switches& got, const Switches& want) {
    EXPECT_EQ(got.destination, want.destination);
    EXPECT_EQ(got.password, want.password);
    EXPECT_EQ(got.parameters, want.parameters);
    EXPECT_EQ(got.level, want.level);
    EXPECT_EQ(got.fromCommandLine, want.fromCommandLine);
    EXPECT_EQ(got.noElevation, want.noElevation);
}

}  // namespace

using CommandLineTest = RunTest;

TEST_F(CommandLineTest, SwitchesAndTokenRules) {
    const std::string x1021(1021, 'x');
    const std::string a1023(1023, 'a');
    const std::string p200(200, 'p');
    struct Case {
        std::string line;
        Switches want;
    };
    const Case cases[] = {
        // Blanks inside a quoted part belong to the token, whether the quotes surround the
        // whole token or only the value.
        {"setup.exe \"-dC:\\Program Files\\App\"",
         {"C:\\Program Files\\App", "", "", 0, false, false}},
        {"setup.exe -d\"C:\\Program Files\\App\"",
         {"C:\\Program Files\\App", "", "", 0, false, false}},
        {"setup.exe -dC:\\Pro\"gram Fi\"les", {"C:\\Program Files", "", "", 0, false, false}},
        {"setup.exe /S", {"", "", "", 1, true, false}},
        {"setup.exe -S", {"", "", "", 1, true, false}},
        {"setup.exe -s", {"", "", "", 1, true, false}},
        {"setup.exe -s1", {"", "", "", 1, true, false}},
        {"setup.exe -s1x", {"", "", "", 1, true, false}},
        {"setup.exe -S2", {"", "", "", 2, true, false}},
        {"setup.exe /s2", {"", "", "", 2, true, false}},
        {"setup.exe -s2 -s", {"", "", "", 1, true, false}},
        {"setup.exe -EL", {"", "", "", 0, false, true}},
        {"setup.exe /el", {"", "", "", 0, false, true}},
        {"setup.exe -dC:\\one -dD:\\two", {"D:\\two", "", "", 0, false, false}},
        {"setup.exe -pSecret -pOther", {"", "Other", "", 0, false, false}},
        {"setup.exe -sp/q x", {"", "", "/q", 0, false, false}},
        {"setup.exe \"-SP/q /norestart\"", {"", "", "/q /norestart", 0, false, false}},
        {"setup.exe\t-s2\t\t-dT", {"T", "", "", 2, true, false}},
        // Words that are no switches are left alone.
        {"setup.exe d:\\x s2 y", {"", "", "", 0, false, false}},
        // Only the program path: nothing is set, whatever it holds.
        {"\"C:\\My Setup\\setup.exe\"", {"", "", "", 0, false, false}},
        {"-dC:\\x", {"", "", "", 0, false, false}},
        {"", {"", "", "", 0, false, false}},
        // "" is one literal quote; """ outside a quoted part opens one and then gives a quote.
        {"setup.exe -d\"\"x", {"\"x", "", "", 0, false, false}},
        {"setup.exe -d\"\"\"A B\"", {"\"A B", "", "", 0, false, false}},
        {"setup.exe \"-dA\"\"B C\"", {"A\"B C", "", "", 0, false, false}},
        {"setup.exe \"\"\"-dA\"", {"", "", "", 0, false, false}},
        // A token keeps 1023 characters; the rest is the next token.
        {"setup.exe -d" + x1021 + "-s", {x1021, "", "", 1, true, false}},
        {a1023 + "-s2", {"", "", "", 2, true, false}},
        {"setup.exe -p" + p200, {"", std::string(127, 'p'), "", 0, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 80));
        ExpectSwitches(Parse(c.line), c.want);
        EXPECT_STREQ(TheCommandLine().ignoredSwitches, "");
        EXPECT_FALSE(TheCommandLine().helpWanted);
    }
}

// -y, -w, the help switches, and the switches that are ignored: malformed ones of the program's
// own letters, letters it does not know, and another installer's "/D=folder". An ignored switch
// changes nothing and is kept, as given, for the log.
TEST_F(CommandLineTest, UnattendedHelpAndIgnoredSwitches) {
    struct Case {
        const char* line;
        bool unattended;
        bool help;
        const char* ignored;
    };
    const Case cases[] = {
        {"setup.exe -y", true, false, ""},
        {"setup.exe /Y -s", true, false, ""},
        {"setup.exe -s -y -dC:\\x", true, false, ""},
        {"setup.exe -yes", false, false, "-yes\n"},
        {"setup.exe -?", false, true, ""},
        {"setup.exe /?", false, true, ""},
        {"setup.exe -h", false, true, ""},
        {"setup.exe /H", false, true, ""},
        {"setup.exe --help", false, true, ""},
        {"setup.exe --HELP -s", false, true, ""},
        {"setup.exe -help", false, false, "-help\n"},
        {"setup.exe -x", false, false, "-x\n"},
        {"setup.exe -", false, false, "-\n"},
        {"setup.exe /", false, false, "/\n"},
        {"setup.exe -s3", false, false, "-s3\n"},
        {"setup.exe -sx", false, false, "-sx\n"},
        {"setup.exe -elx", false, false, "-elx\n"},
        {"setup.exe -e", false, false, "-e\n"},
        {"setup.exe -j0 -j65 -jx", false, false, "-j0\n-j65\n-jx\n"},
        {"setup.exe /D=C:\\x -d=x", false, false, "/D=C:\\x\n-d=x\n"},
        {"setup.exe /quiet -s", false, false, "/quiet\n"},
        {"setup.exe --version-of-another", false, false, "--version-of-another\n"},
        {"setup.exe -s -q", false, false, ""},
        {"setup.exe -Q", false, false, ""},
        {"setup.exe -qq -ww", false, false, "-qq\n-ww\n"},
        {"setup.exe -sp/q /x", false, false, "/x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Parse(c.line);
        EXPECT_EQ(TheCommandLine().unattended, c.unattended);
        EXPECT_EQ(TheCommandLine().helpWanted, c.help);
        EXPECT_STREQ(TheCommandLine().ignoredSwitches, c.ignored);
    }
    Parse("setup.exe -s -q");
    EXPECT_TRUE(TheCommandLine().quiet);
    Parse("setup.exe -W");
    EXPECT_TRUE(TheCommandLine().waitForSetup);
    // An ignored switch changes nothing: the level, the destination and the workers stay, and
    // the switches after it still apply.
    Switches got = Parse("setup.exe -s2 -s3 -dC:\\x -d=y -j4 -j0 -x -s");
    ExpectSwitches(got, {"C:\\x", "", "", 1, true, false});
    EXPECT_EQ(TheCommandLine().workers, 4);
    // Each ignored switch is handed on in turn; one too long for the room is left out whole.
    const std::string longSwitch = "-x" + std::string(1100, 'x');
    Parse("setup.exe -a " + longSwitch + " -b");
    std::vector<std::string> noted;
    static std::vector<std::string>* sink;
    sink = &noted;
    ForEachIgnoredSwitch(TheCommandLine(), [](const char* token) { sink->push_back(token); });
    EXPECT_EQ(noted, (std::vector<std::string>{"-a", "-b"}));
}

// The arguments after the program path as a started program's C run-time reads them: 2n
// backslashes and a quote give n backslashes and open or close a quoted part, 2n+1 give n and
// a literal quote, "" inside a quoted part is a literal quote.
std::vector<std::string> RuntimeArguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    bool first = true;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size()) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            arg.append(slashes, '\\');
            if (i >= line.size() || (!quoted && (line[i] == ' ' || line[i] == '\t'))) break;
            arg += line[i++];
        }
        if (!first) args.push_back(arg);
        first = false;
    }
    return args;
}

TEST_F(CommandLineTest, WithoutPasswordLeavesOutTheWholeArgument) {
    const std::string a1021(1021, 'a');
    const std::string s2000(2000, 's');
    struct Case {
        std::string line;
        std::string published;
        std::string secret;  // no part of it may stay
    };
    const Case cases[] = {
        {"setup.exe -pSecret -s", "setup.exe -s", "Secret"},
        {"setup.exe \"-pSecret word\" -s2", "setup.exe -s2", "Secret word"},
        {"setup.exe -p\"Secret word\" -dX", "setup.exe -dX", "Secret word"},
        {"setup.exe -\"p\"Secret -dX", "setup.exe -dX", "Secret"},
        {"setup.exe /PSecret", "setup.exe", "Secret"},
        {"setup.exe -pA -s -pB", "setup.exe -s", ""},
        {"setup.exe   -pX\t-s  ", "setup.exe\t-s  ", ""},
        {"setup.exe -p", "setup.exe", ""},
        {"setup.exe -sp/q \"-dC:\\A B\"", "setup.exe -sp/q \"-dC:\\A B\"", ""},
        {"-pProgram -pX", "-pProgram", ""},
        // Longer than a token: the tail is part of the same argument for a started program.
        {"setup.exe -p" + a1021 + "-dX", "setup.exe", a1021},
        {"setup.exe -p" + s2000 + " -s", "setup.exe -s", s2000.substr(0, 1500)},
        {"setup.exe -s -p" + s2000, "setup.exe -s", s2000.substr(1000)},
        // Backslash-escaped quotes: a started program reads one argument up to the last quote.
        {"setup.exe \"-pab\\\"cd ef\" -s", "setup.exe -s", "cd ef"},
        {"setup.exe -p\"ab\\\" cd\" -s", "setup.exe -s", "\\\" cd"},
        {"setup.exe -pab\\\\\"c d\" -s", "setup.exe -s", "c d"},
        // Doubled quotes inside a quoted part.
        {"setup.exe \"-pa\"\"b c\" -s", "setup.exe -s", "b c"},
        // A switch right after the password's closing quote.
        {"setup.exe \"-pX\"-s2", "setup.exe", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 80));
        char out[8192];
        CommandLineWithoutPassword(c.line.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.published);
        if (!c.secret.empty()) EXPECT_EQ(std::string(out).find(c.secret), std::string::npos);
        for (const std::string& arg : RuntimeArguments(out)) {
            EXPECT_FALSE(arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/') &&
                         (arg[1] == 'p' || arg[1] == 'P'))
                << arg;
        }
        // The installer's own reading of what is published finds no password.
        EXPECT_EQ(Parse(out).password, "");
    }
}

TEST_F(CommandLineTest, WithoutPasswordStaysInsideTheBuffer) {
    char out[8];
    CommandLineWithoutPassword("setup.exe -pX", out, sizeof out);
    EXPECT_STREQ(out, "setup.e");
    out[0] = 'z';
    CommandLineWithoutPassword("setup.exe", out, 1);
    EXPECT_STREQ(out, "");
}

TEST_F(CommandLineTest, CheckAndRecordSwitches) {
    struct Case {
        const char* line;
        bool list, test, verify, accept, version;
        const char* log;
    };
    const Case cases[] = {
        {"setup -l", true, false, false, false, false, ""},
        {"setup /L -T", true, true, false, false, false, ""},
        {"setup -v -s", false, false, true, false, false, ""},
        {"setup --accept --VERSION", false, false, false, true, true, ""},
        {"setup \"-logC:\\my logs\\run.json\"", false, false, false, false, false,
         "C:\\my logs\\run.json"},
        {"setup /LOGx.json", false, false, false, false, false, "x.json"},
        // Not these switches: longer letters, a bare -log, a single dash before a word.
        {"setup -lx -tv -vv -log -accept --acceptx -version", false, false, false, false, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Parse(c.line);
        EXPECT_EQ(TheCommandLine().listOnly, c.list);
        EXPECT_EQ(TheCommandLine().testOnly, c.test);
        EXPECT_EQ(TheCommandLine().verifyFirst, c.verify);
        EXPECT_EQ(TheCommandLine().acceptLicense, c.accept);
        EXPECT_EQ(TheCommandLine().showVersion, c.version);
        EXPECT_STREQ(TheCommandLine().logFile, c.log);
    }
    // The other switches beside them keep their meaning.
    const Switches got = Parse("setup -l -s2 -dX -v");
    ExpectSwitches(got, {"X", "", "", 2, true, false});
    EXPECT_TRUE(TheCommandLine().listOnly && TheCommandLine().verifyFirst);
}
