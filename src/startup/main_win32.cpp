// main_win32.cpp -- entry point of the Windows module.
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { ExitProcess(0); }
