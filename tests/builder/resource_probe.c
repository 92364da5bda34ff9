/* resource_probe.c -- reads an installer's version information and icon through the Windows
 * API (under Wine in the tests) and prints them: "ProductName=...", one line per field asked
 * for, then "icons=N" and "icon=WIDTHxHEIGHT rgb=RRGGBB" for the colour at the icon's centre.
 * Built by the test with the mingw-w64 compiler. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
    char* data = size != 0 ? (char*)HeapAlloc(GetProcessHeap(), 0, size) : NULL;
    if (data != NULL && GetFileVersionInfoW(argv[1], 0, size, data)) {
        for (int i = 2; i < argc; ++i) {
            wchar_t query[256];
            _snwprintf(query, 256, L"\\StringFileInfo\\040904b0\\%ls", argv[i]);
            wchar_t* value = NULL;
            UINT length = 0;
            if (VerQueryValueW(data, query, (void**)&value, &length) && length > 0)
                printf("%ls=%ls\n", argv[i], value);
            else
                printf("%ls is missing\n", argv[i]);
        }
        VS_FIXEDFILEINFO* fixed = NULL;
        UINT length = 0;
        if (VerQueryValueW(data, L"\\", (void**)&fixed, &length))
            printf("version=%lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16,
                   fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16,
                   fixed->dwProductVersionLS & 0xFFFF);
    } else {
        printf("no version information\n");
    }
    printf("icons=%u\n", ExtractIconExW(argv[1], -1, NULL, NULL, 0));
    HICON icon = NULL;
    if (ExtractIconExW(argv[1], 0, &icon, NULL, 1) == 1 && icon != NULL) {
        ICONINFO info;
        BITMAP bitmap;
        if (GetIconInfo(icon, &info) && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
            HDC screen = GetDC(NULL);
            HDC dc = CreateCompatibleDC(screen);
            SelectObject(dc, info.hbmColor);
            COLORREF c = GetPixel(dc, bitmap.bmWidth / 2, bitmap.bmHeight / 2);
            printf("icon=%ldx%ld rgb=%02x%02x%02x\n", bitmap.bmWidth, bitmap.bmHeight,
                   GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return 0;
}
