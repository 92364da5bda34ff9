// driver.cpp -- uidriver: finds the installer's windows and works them the way a user's clicks
// and keystrokes arrive, for the end-to-end tests under Wine.
//
// One command per invocation, or "run FILE" with one command a line; results go to standard
// output. Exit codes: 0 done, 1 timed out or not found, 2 bad usage, 3 a system call failed.
//
// A window selector is one of
//   0x1A2B             a window handle, as printed by "wait"
//   class:NAME         a visible top-level window of that class (#32770 for dialogs)
//   class:NAME:TEXT    ... whose caption is TEXT
//   ~TEXT              a visible top-level window whose caption contains TEXT
//   TEXT               a visible top-level window whose caption is TEXT
#include <windows.h>
// The rich edit's messages and structures build on the types declared above.
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kTimedOut = 1;
constexpr int kUsage = 2;
constexpr int kSystemFailure = 3;
// Time between looks while waiting; a wait is given in milliseconds.
constexpr DWORD kPollMs = 100;
constexpr DWORD kDefaultWaitMs = 20000;
// A window that does not answer WM_GETTEXT within this time is reported with an empty text.
constexpr UINT kTextTimeoutMs = 2000;

struct Selector {
    HWND handle = nullptr;
    std::string className;
    std::string caption;
    bool substring = false;
};

Selector ParseSelector(const std::string& text) {
    Selector s;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        s.handle =
            reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(text.c_str(), nullptr, 16)));
        return s;
    }
    if (text.compare(0, 6, "class:") == 0) {
        std::string rest = text.substr(6);
        size_t colon = rest.find(':', 1);  // a class name of one character ':' is not expected
        s.className = rest.substr(0, colon);
        if (colon != std::string::npos) s.caption = rest.substr(colon + 1);
        return s;
    }
    if (!text.empty() && text[0] == '~') {
        s.caption = text.substr(1);
        s.substring = true;
        return s;
    }
    s.caption = text;
    return s;
}

std::string WindowText(HWND window) {
    char buffer[4096];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, kTextTimeoutMs, &length))
        return std::string();
    if (length >= sizeof buffer) length = sizeof buffer - 1;
    buffer[length] = 0;
    return std::string(buffer);
}

std::string ClassOf(HWND window) {
    char buffer[256];
    int length = GetClassNameA(window, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? length : 0);
}

bool Matches(HWND window, const Selector& s) {
    if (!IsWindowVisible(window)) return false;
    if (!s.className.empty() && _stricmp(ClassOf(window).c_str(), s.className.c_str()) != 0)
        return false;
    if (s.caption.empty()) return true;
    std::string caption = WindowText(window);
    if (s.substring) return caption.find(s.caption) != std::string::npos;
    return caption == s.caption;
}

struct Search {
    const Selector* selector;
    HWND found;
};

BOOL CALLBACK TryWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (Matches(window, *search->selector)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindNow(const Selector& s) {
    if (s.handle != nullptr) return IsWindow(s.handle) ? s.handle : nullptr;
    Search search{&s, nullptr};
    EnumWindows(TryWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitFor(const std::string& selectorText, DWORD timeoutMs) {
    Selector s = ParseSelector(selectorText);
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindNow(s);
        if (window != nullptr) return window;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(kPollMs);
    }
}

DWORD ParseWait(const std::vector<std::string>& args, size_t index) {
    if (index < args.size()) return static_cast<DWORD>(strtoul(args[index].c_str(), nullptr, 10));
    return kDefaultWaitMs;
}

void PrintWindowLine(HWND window) {
    printf("0x%llx\t%s\t%s\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
           ClassOf(window).c_str(), WindowText(window).c_str());
}

// A control by its dialog id; ids of message boxes and dialogs fit in 16 bits, so -1 in a
// template reads back as 65535 and is accepted either way.
HWND Control(HWND dialog, const std::string& idText) {
    long id = strtol(idText.c_str(), nullptr, 0);
    if (id == -1) id = 0xFFFF;
    return GetDlgItem(dialog, static_cast<int>(id));
}

BOOL CALLBACK ListChild(HWND child, LPARAM param) {
    if (GetParent(child) != reinterpret_cast<HWND>(param)) return TRUE;  // direct children only
    std::string text = WindowText(child);
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    printf("%d\t%s\t%s\t%s\t%s\n", static_cast<int>(static_cast<short>(GetDlgCtrlID(child))),
           ClassOf(child).c_str(), IsWindowEnabled(child) ? "enabled" : "disabled",
           IsWindowVisible(child) ? "visible" : "hidden", text.c_str());
    return TRUE;
}

// The paragraphs of a rich edit control in another process, one a line, each after its format:
// "bold" or "plain", then the colour as 0xBBGGRR or "auto" ("mixed" where a paragraph has more
// than one). The structures the control fills go into memory taken in its own process: the
// system hands these messages over without copying what their pointers point to.
int PrintRichLines(HWND control) {
    LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    length =
        SendMessageA(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    const std::string text(buffer.data(), static_cast<size_t>(length));
    DWORD pid = 0;
    GetWindowThreadProcessId(control, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) return kSystemFailure;
    void* remote = VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    if (remote == nullptr) {
        CloseHandle(process);
        return kSystemFailure;
    }
    // The control counts one character for each paragraph's end, which WM_GETTEXT gives as
    // "\r\n".
    LONG index = 0;
    size_t start = 0;
    int result = kDone;
    while (start < text.size() && result == kDone) {
        size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        std::string line(text.data() + start, end - start);
        LONG count = static_cast<LONG>(line.size());
        CHARRANGE range = {index, index + count};
        CHARFORMATA format = {};
        format.cbSize = sizeof format;
        SIZE_T moved = 0;
        bool ok = WriteProcessMemory(process, remote, &range, sizeof range, &moved) != 0;
        if (ok) SendMessageA(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(remote));
        ok = ok && WriteProcessMemory(process, remote, &format, sizeof format, &moved) != 0;
        if (ok)
            SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION,
                         reinterpret_cast<LPARAM>(remote));
        ok = ok && ReadProcessMemory(process, remote, &format, sizeof format, &moved) != 0;
        if (!ok) {
            result = kSystemFailure;
            break;
        }
        const char* weight = (format.dwMask & CFM_BOLD) == 0      ? "mixed"
                             : (format.dwEffects & CFE_BOLD) != 0 ? "bold"
                                                                  : "plain";
        char colour[16] = "mixed";
        if ((format.dwMask & CFM_COLOR) != 0) {
            if ((format.dwEffects & CFE_AUTOCOLOR) != 0)
                strcpy(colour, "auto");
            else
                snprintf(colour, sizeof colour, "0x%06lx",
                         static_cast<unsigned long>(format.crTextColor));
        }
        if (count > 0) printf("%s %s %s\n", weight, colour, line.c_str());
        index += count + 1;
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    // The caret back at the end, where the window keeps it.
    SendMessageA(control, EM_SETSEL, 100000000, 100000000);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return result;
}

bool WriteBitmapFile(const char* path, HDC screen, HBITMAP bitmap, int width, int height) {
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // positive: rows bottom-up, as a BMP file stores them
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;  // rows are padded to 4 bytes
    DWORD imageSize = stride * static_cast<DWORD>(height);
    std::vector<unsigned char> pixels(imageSize);
    if (!GetDIBits(screen, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                   DIB_RGB_COLORS))
        return false;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + imageSize;
    FILE* out = fopen(path, "wb");
    if (out == nullptr) return false;
    bool ok = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info, sizeof info, 1, out) == 1 &&
              fwrite(pixels.data(), 1, imageSize, out) == imageSize;
    return fclose(out) == 0 && ok;
}

// Copies the screen area of the window (or the whole screen) into a 24-bit BMP. The copy comes
// from the screen DC because a window of another process need not paint itself on request.
int Screenshot(HWND window, const char* path) {
    RECT area;
    if (window != nullptr) {
        SetForegroundWindow(window);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);  // lets the other process finish painting what was invalidated
        if (!GetWindowRect(window, &area)) return kSystemFailure;
    } else {
        area.left = 0;
        area.top = 0;
        area.right = GetSystemMetrics(SM_CXSCREEN);
        area.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return kSystemFailure;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BOOL copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    bool written = copied && WriteBitmapFile(path, screen, bitmap, width, height);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!written) return kSystemFailure;
    printf("%s\t%dx%d\n", path, width, height);
    return kDone;
}

int AnswerId(const std::string& word) {
    struct Answer {
        const char* word;
        int id;
    };
    static const Answer answers[] = {{"yes", IDYES},       {"no", IDNO},       {"ok", IDOK},
                                     {"cancel", IDCANCEL}, {"retry", IDRETRY}, {"abort", IDABORT},
                                     {"ignore", IDIGNORE}};
    for (const Answer& a : answers)
        if (_stricmp(word.c_str(), a.word) == 0) return a.id;
    return 0;
}

// A dialog of the driver's own with the kinds of controls the installer has, so the driver can
// be tried without the installer: an edit, a static, a disabled button, OK and "Ask", which
// opens a message box whose answer becomes the exit code.
constexpr int kDemoEdit = 201;
constexpr int kDemoStatic = 202;
constexpr int kDemoAsk = 203;
constexpr int kDemoDisabled = 204;

INT_PTR CALLBACK DemoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetWindowTextA(dialog, "Driver demo");
        HINSTANCE self = GetModuleHandleA(nullptr);
        const struct {
            const char* cls;
            const char* text;
            DWORD style;
            int id, x, y, w, h;
        } controls[] = {
            {"EDIT", "first text", WS_BORDER | ES_AUTOHSCROLL, kDemoEdit, 10, 10, 200, 22},
            {"STATIC", "A label", 0, kDemoStatic, 10, 40, 200, 20},
            {"BUTTON", "Ask", BS_PUSHBUTTON, kDemoAsk, 10, 70, 80, 26},
            {"BUTTON", "Never", BS_PUSHBUTTON, kDemoDisabled, 100, 70, 80, 26},
            {"BUTTON", "OK", BS_DEFPUSHBUTTON, IDOK, 190, 70, 80, 26},
        };
        for (const auto& c : controls)
            CreateWindowExA(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.style, c.x,
                            c.y, c.w, c.h, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), self, nullptr);
        EnableWindow(GetDlgItem(dialog, kDemoDisabled), FALSE);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (id == kDemoAsk) {
            char edit[256];
            GetDlgItemTextA(dialog, kDemoEdit, edit, sizeof edit);
            int answer = MessageBoxA(dialog, edit, "Demo question", MB_YESNO | MB_ICONQUESTION);
            EndDialog(dialog, answer == IDYES ? 10 : 11);
        } else if (id == IDOK) {
            EndDialog(dialog, 0);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, 12);
        }
        return TRUE;
    }
    return FALSE;
}

int RunDemo() {
    // An empty in-memory template: the controls are made in WM_INITDIALOG.
    struct alignas(4) {
        DLGTEMPLATE header;
        WORD menu, windowClass, title;
    } dialog = {};
    dialog.header.style =
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_CENTER;
    dialog.header.cx = 200;
    dialog.header.cy = 70;
    INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &dialog.header, nullptr, DemoProc, 0);
    return result < 0 ? kSystemFailure : static_cast<int>(result);
}

int Usage() {
    fputs(
        "usage: uidriver wait SEL [ms] | gone SEL [ms] | list | controls SEL | xwindow SEL |\n"
        "  text SEL ID | richlines SEL ID | rect SEL ID | waittext SEL ID TEXT [ms] | items SEL ID "
        "|\n"
        "  waitenabled|waitdisabled SEL ID [ms] | click SEL ID | bmclick SEL ID |\n"
        "  answer SEL yes|no|ok|cancel [ms] | type SEL ID TEXT | shot SEL|screen FILE.bmp |\n"
        "  sleep ms | run FILE | demo\n",
        stderr);
    return kUsage;
}

int Execute(const std::vector<std::string>& args);

int RunFile(const char* path) {
    FILE* in = fopen(path, "r");
    if (in == nullptr) return kUsage;
    char line[4096];
    int result = kDone;
    while (result == kDone && fgets(line, sizeof line, in) != nullptr) {
        // Words split at blanks; a word in double quotes keeps its blanks.
        std::vector<std::string> words;
        const char* p = line;
        for (;;) {
            while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
            if (*p == 0 || *p == '#') break;
            std::string word;
            if (*p == '"') {
                for (++p; *p != 0 && *p != '"'; ++p) word += *p;
                if (*p == '"') ++p;
            } else {
                for (; *p != 0 && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n'; ++p)
                    word += *p;
            }
            words.push_back(word);
        }
        if (!words.empty()) result = Execute(words);
        fflush(stdout);
    }
    fclose(in);
    return result;
}

int Execute(const std::vector<std::string>& args) {
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    size_t n = args.size();
    if (command == "demo") return RunDemo();
    if (command == "run" && n == 2) return RunFile(args[1].c_str());
    if (command == "sleep" && n == 2) {
        Sleep(static_cast<DWORD>(strtoul(args[1].c_str(), nullptr, 10)));
        return kDone;
    }
    if (command == "list") {
        EnumWindows(
            [](HWND window, LPARAM) -> BOOL {
                if (IsWindowVisible(window)) PrintWindowLine(window);
                return TRUE;
            },
            0);
        return kDone;
    }
    if (command == "shot" && n == 3 && args[1] == "screen")
        return Screenshot(nullptr, args[2].c_str());
    if (command == "gone" && n >= 2) {
        Selector s = ParseSelector(args[1]);
        DWORD timeout = ParseWait(args, 2);
        DWORD start = GetTickCount();
        while (FindNow(s) != nullptr) {
            if (GetTickCount() - start >= timeout) {
                fprintf(stderr, "uidriver: %s still there\n", args[1].c_str());
                return kTimedOut;
            }
            Sleep(kPollMs);
        }
        return kDone;
    }
    if (n < 2) return Usage();

    // Every other command acts on a window that has to be there (waited for when asked).
    DWORD timeout = 0;
    if (command == "wait") timeout = ParseWait(args, 2);
    if (command == "answer") timeout = ParseWait(args, 3);
    if (command == "waittext") timeout = ParseWait(args, 4);
    if (command == "waitenabled" || command == "waitdisabled") timeout = ParseWait(args, 3);
    if (timeout == 0) timeout = kDefaultWaitMs / 4;  // a short grace for windows still opening
    HWND window = WaitFor(args[1], timeout);
    if (window == nullptr) {
        fprintf(stderr, "uidriver: no window %s\n", args[1].c_str());
        return kTimedOut;
    }

    if (command == "wait") {
        PrintWindowLine(window);
        return kDone;
    }
    if (command == "xwindow") {
        // The X window that Wine made for the top-level window, so that X input can be aimed at
        // it; Wine keeps its id in a window property of its own.
        HANDLE x = GetPropA(window, "__wine_x11_whole_window");
        if (x == nullptr) return kSystemFailure;
        printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(x)));
        return kDone;
    }
    if (command == "controls") {
        EnumChildWindows(window, ListChild, reinterpret_cast<LPARAM>(window));
        return kDone;
    }
    if (command == "shot" && n == 3) return Screenshot(window, args[2].c_str());
    if (command == "answer" && n >= 3) {
        int id = AnswerId(args[2]);
        if (id == 0) return Usage();
        // A message box ends on WM_COMMAND with the id of its button, as a click sends it.
        HWND button = GetDlgItem(window, id);
        if (!PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(button)))
            return kSystemFailure;
        return kDone;
    }
    if (n < 3) return Usage();
    HWND control = Control(window, args[2]);
    if (control == nullptr) {
        fprintf(stderr, "uidriver: no control %s in %s\n", args[2].c_str(), args[1].c_str());
        return kTimedOut;
    }
    if (command == "text") {
        printf("%s\n", WindowText(control).c_str());
        return kDone;
    }
    if (command == "richlines") return PrintRichLines(control);
    if (command == "rect") {
        // Where a user would point at the control: its screen rectangle, which under Wine
        // without a virtual desktop is also its place on the X screen, and whether it can be
        // clicked now (enabled and visible).
        RECT r;
        if (!GetWindowRect(control, &r)) return kSystemFailure;
        printf("%ld %ld %ld %ld %s\n", static_cast<long>(r.left), static_cast<long>(r.top),
               static_cast<long>(r.right), static_cast<long>(r.bottom),
               IsWindowEnabled(control) && IsWindowVisible(control) ? "enabled" : "disabled");
        return kDone;
    }
    if (command == "waittext" && n >= 4) {
        DWORD start = GetTickCount();
        for (;;) {
            std::string text = WindowText(control);
            if (text.find(args[3]) != std::string::npos) {
                printf("%s\n", text.c_str());
                return kDone;
            }
            if (!IsWindow(control) || GetTickCount() - start >= timeout) {
                fprintf(stderr, "uidriver: control %s reads \"%s\"\n", args[2].c_str(),
                        text.c_str());
                return kTimedOut;
            }
            Sleep(kPollMs);
        }
    }
    if (command == "waitenabled" || command == "waitdisabled") {
        bool wanted = command == "waitenabled";
        DWORD start = GetTickCount();
        while ((IsWindowEnabled(control) != FALSE) != wanted) {
            if (!IsWindow(control) || GetTickCount() - start >= timeout) return kTimedOut;
            Sleep(kPollMs);
        }
        return kDone;
    }
    if (command == "items") {
        // The list of a combo box, one entry a line. Asked for in UTF-16: between processes
        // Wine hands the entries over in that form whatever the caller's character set.
        LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t item[4096];
            LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, i, 0);
            if (length < 0 || length >= static_cast<LRESULT>(sizeof item / sizeof item[0]))
                continue;
            SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            char narrow[8192];
            int used =
                WideCharToMultiByte(CP_ACP, 0, item, -1, narrow, sizeof narrow, nullptr, nullptr);
            if (used == 0) narrow[0] = 0;
            printf("%s\n", narrow);
        }
        return kDone;
    }
    if (command == "click") {
        // What a click on a button sends to its dialog; posted, because the handler may run a
        // whole installation or open a modal box before it returns.
        int id = GetDlgCtrlID(control);
        return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(control))
                   ? kDone
                   : kSystemFailure;
    }
    if (command == "bmclick") return PostMessageA(control, BM_CLICK, 0, 0) ? kDone : kSystemFailure;
    if (command == "type" && n >= 4) {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutA(control, WM_SETTEXT, 0,
                                   reinterpret_cast<LPARAM>(args[3].c_str()), SMTO_ABORTIFHUNG,
                                   kTextTimeoutMs, &ignored)
                   ? kDone
                   : kSystemFailure;
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int result = Execute(args);
    fflush(stdout);
    return result;
}
