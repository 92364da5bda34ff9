/* trivial_gui.c -- the peer of the silent-install benchmark: a Windows GUI program that starts,
 * shows nothing and ends. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    return 0;
}
