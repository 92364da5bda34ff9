// where.cpp -- uiwhere: where on the screen a control of a visible top-level window lies, so that
// the end-to-end tests can click it through the X server as a person would (a click on a
// disabled button then does nothing, which a posted command would not show).
//
//   uiwhere CAPTION ID [WAIT_MS]        prints the screen position of the control's centre, "X Y"
//   uiwhere CAPTION ID WAIT_MS sel      the edit control's selection, "START END"
//   uiwhere CAPTION ID WAIT_MS top      the number of the first line in view of an edit control
//   uiwhere CAPTION ID WAIT_MS style    the window style in hexadecimal
//   uiwhere CAPTION 0 WAIT_MS screen    the screen size, "WIDTH HEIGHT"
//   uiwhere CAPTION ID WAIT_MS layout   a static text as it is drawn in its own font and width:
//                                       "width W widest X lines DRAWN GIVEN columns C..." (the
//                                       control's width, its widest line with the tabs expanded,
//                                       the lines drawn with word breaks and the lines of the
//                                       text, and each x at which text after a tab begins), in
//                                       the control's font or, when another process's font
//                                       cannot be had, the system's message font
//
// CAPTION is the window's exact caption; "class:#32770:Error" names a window of a class with
// that caption, as uidriver's selectors do. Exit codes: 0 found, 1 not found in time, 2 usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
    const char* className;  // or null
    const char* caption;
    HWND found;
};

BOOL CALLBACK TryWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    char text[512];
    GetWindowTextA(window, text, sizeof text);
    if (strcmp(text, search->caption) != 0) return TRUE;
    if (search->className != nullptr) {
        char name[256];
        GetClassNameA(window, name, sizeof name);
        if (_stricmp(name, search->className) != 0) return TRUE;
    }
    search->found = window;
    return FALSE;
}

// The "layout" answer for a static control; see the top of the file.
void PrintLayout(HWND control) {
    static char text[8192];
    GetWindowTextA(control, text, sizeof text);
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    // Another process's font handle does not reach this one under Wine: the system's message
    // font, which the boxes are written in, stands in for it then.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HFONT made = nullptr;
    if (font == nullptr) {
        NONCLIENTMETRICSA system = {};
        system.cbSize = sizeof system;
        if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof system, &system, 0))
            font = made = CreateFontIndirectA(&system.lfMessageFont);
    }
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    RECT drawn = {0, 0, client.right, 0};
    DrawTextA(dc, text, -1, &drawn, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    int given = 0;
    long widest = 0;
    static long columns[256];
    int columnCount = 0;
    for (char* line = text; *line != 0;) {
        char* end = line;
        while (*end != 0 && *end != '\n') ++end;
        const int length = static_cast<int>(end - line);
        ++given;
        const long width = LOWORD(GetTabbedTextExtentA(dc, line, length, 0, nullptr));
        if (width > widest) widest = width;
        // Where the text after the last tab of the line's run of tabs begins.
        int afterTabs = -1;
        for (int i = 0; i < length; ++i) {
            if (line[i] == '\t' && (i + 1 == length || line[i + 1] != '\t')) {
                afterTabs = i + 1;
                break;
            }
        }
        if (afterTabs > 0) {
            const long x = LOWORD(GetTabbedTextExtentA(dc, line, afterTabs, 0, nullptr));
            bool known = false;
            for (int i = 0; i < columnCount; ++i) known = known || columns[i] == x;
            if (!known && columnCount < 256) columns[columnCount++] = x;
        }
        line = *end == '\n' ? end + 1 : end;
    }
    printf("width %ld widest %ld lines %ld %d columns", static_cast<long>(client.right), widest,
           static_cast<long>(drawn.bottom / (metrics.tmHeight > 0 ? metrics.tmHeight : 1)), given);
    for (int i = 0; i < columnCount; ++i) printf(" %ld", columns[i]);
    printf("\n");
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    if (made != nullptr) DeleteObject(made);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: uiwhere CAPTION ID [WAIT_MS]\n");
        return 2;
    }
    static char selector[512];
    snprintf(selector, sizeof selector, "%s", argv[1]);
    Search search{nullptr, selector, nullptr};
    if (strncmp(selector, "class:", 6) == 0) {
        search.className = selector + 6;
        char* colon = strchr(selector + 7, ':');
        search.caption = "";
        if (colon != nullptr) {
            *colon = 0;
            search.caption = colon + 1;
        }
    }
    int id = atoi(argv[2]);
    DWORD wait = argc > 3 ? strtoul(argv[3], nullptr, 10) : 20000;
    DWORD start = GetTickCount();
    for (;;) {
        search.found = nullptr;
        EnumWindows(TryWindow, reinterpret_cast<LPARAM>(&search));
        HWND control = search.found == nullptr ? nullptr
                       : id == 0               ? search.found
                                               : GetDlgItem(search.found, id);
        RECT box;
        if (control != nullptr && IsWindowVisible(control) && GetWindowRect(control, &box)) {
            const char* what = argc > 4 ? argv[4] : "";
            if (strcmp(what, "sel") == 0) {
                LRESULT sel = SendMessageA(control, EM_GETSEL, 0, 0);
                printf("%u %u\n", LOWORD(sel), HIWORD(sel));
            } else if (strcmp(what, "top") == 0) {
                printf("%ld\n",
                       static_cast<long>(SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0)));
            } else if (strcmp(what, "style") == 0) {
                printf("%08lx\n", static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE)));
            } else if (strcmp(what, "layout") == 0) {
                PrintLayout(control);
            } else if (strcmp(what, "screen") == 0) {
                printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
            } else {
                printf("%ld %ld\n", (box.left + box.right) / 2, (box.top + box.bottom) / 2);
            }
            return 0;
        }
        if (GetTickCount() - start >= wait) return 1;
        Sleep(100);
    }
}
