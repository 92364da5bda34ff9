// windows_host_test.cpp -- the Windows module's script host against real windows and the
// registry: the caption, the destination box and the program files folder.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "run/run_state.h"
#include "script/script.h"
#include "support/fresh_run.h"

namespace {

// A top-level window with a drop-down combo box 101, as the start dialog has.
class DestinationWindow {
  public:
    DestinationWindow() {
        HINSTANCE module = GetModuleHandleA(nullptr);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = module;
        windowClass.lpszClassName = "VelkorScriptHostTest";
        RegisterClassA(&windowClass);  // fails harmlessly once it exists
        window = CreateWindowExA(0, "VelkorScriptHostTest", "before", WS_OVERLAPPEDWINDOW, 0, 0,
                                 400, 300, nullptr, nullptr, module, nullptr);
        box = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 10, 300,
                              200, window, reinterpret_cast<HMENU>(101), module, nullptr);
    }
    ~DestinationWindow() { DestroyWindow(window); }
    std::string EditText() const {
        char text[1024] = "";
        GetDlgItemTextA(window, 101, text, sizeof text);
        return text;
    }
    std::vector<std::string> List() const {
        std::vector<std::string> items;
        LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char item[1024] = "";
            SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
            items.push_back(item);
        }
        return items;
    }
    HWND window;
    HWND box;
};

// Windows need a display (Xvfb under Wine); without one they are not created, or under a
// Wine whose desktop has gone they keep no text, and these tests cannot run.
bool CanCreateWindows() {
    DestinationWindow probe;
    if (probe.box == nullptr) return false;
    SetDlgItemTextA(probe.window, 101, "probe");
    return probe.EditText() == "probe";
}

class WindowsHost : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = gRunState;
        FreshRunRecords();
        if (!CanCreateWindows()) GTEST_SKIP() << "no window can be created: no display";
    }
    void TearDown() override {
        HeapRelease(TestDecisions().startText);
        gRunState = saved_;
    }

  private:
    RunState saved_;
};

TEST_F(WindowsHost, TitleAndPathReachTheWindow) {
    struct Case {
        const char* script;
        const char* caption;
        const char* edit;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"Title=\"My Setup\"\nPath=C:\\App", "\"My Setup\"", "C:\\App", {"C:\\App"}},
        {"Path=\\Tools\nPath=D:\\Second", "before", "D:\\Second", {"D:\\Second", "\\Tools"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        DestinationWindow w;
        RunScriptPhase(w.window, c.script, PhaseStartText, &TestDecisions());
        char caption[256] = "";
        GetWindowTextA(w.window, caption, sizeof caption);
        EXPECT_STREQ(caption, c.caption);
        EXPECT_EQ(w.EditText(), c.edit);
        std::vector<std::string> list = w.List();
        std::sort(list.begin(), list.end());
        std::vector<std::string> want = c.list;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(list, want);
    }
}

TEST_F(WindowsHost, DestinationBoxListsTheScriptPathAndADifferentFolder) {
    DestinationWindow w;
    gScriptHost.setDestination(w.window, "D:\\Remembered", "C:\\Default");
    EXPECT_EQ(w.EditText(), "D:\\Remembered");
    EXPECT_EQ(w.List(), (std::vector<std::string>{"C:\\Default", "D:\\Remembered"}));

    // Equal texts are listed once; a difference in case is a difference.
    DestinationWindow same;
    gScriptHost.setDestination(same.window, "C:\\App", "C:\\App");
    EXPECT_EQ(same.List(), std::vector<std::string>{"C:\\App"});
    DestinationWindow cased;
    gScriptHost.setDestination(cased.window, "C:\\app", "C:\\App");
    EXPECT_EQ(cased.List().size(), 2u);
}

TEST_F(WindowsHost, PlainPathLiesUnderTheProgramFilesFolder) {
    char base[1024];
    ASSERT_TRUE(gScriptHost.readProgramFilesDir(base, sizeof base));
    ASSERT_NE(base[0], 0);
    // The system's own answer, read the documented way.
    char expected[MAX_PATH];
    DWORD length = ExpandEnvironmentStringsA("%ProgramFiles%", expected, sizeof expected);
    ASSERT_GT(length, 0u);
    EXPECT_STREQ(base, expected);

    DestinationWindow w;
    RunScriptPhase(w.window, "Path=Velkor Demo", PhaseStartText, &TestDecisions());
    EXPECT_EQ(w.EditText(), std::string(base) + "\\Velkor Demo");
    EXPECT_EQ(std::string(TestDecisions().scriptPath), std::string(base) + "\\Velkor Demo");
}

}  // namespace
#endif
