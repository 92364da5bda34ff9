/* trivial_gui.c -- the peer of the silent-install benchmark: a Windows GUI program that starts,
 * shows nothing and ends. Like every GUI program it loads the window library (the call only
 * makes it an import), whose start is most of what a GUI program's start costs under Wine. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    return GetMessageExtraInfo() == 12345 ? 1 : 0;
}
