// logo.cpp -- the display resolution, and the dialog bitmaps stretched to it.
#include "ui/win32/logo.h"

#include <windows.h>

#include "platform/strings.h"
#include "ui/win32/windows_ui.h"

namespace {

int32_t gResolutionX;  // dots per inch, 0 until the screen was asked
int32_t gResolutionY;

// A walk over a dialog's children ends after this many, whatever the window list does.
constexpr int kMaxChildren = 512;

int32_t Resolution(int32_t* held, int index) {
    if (*held == 0) {
        if (HDC screen = GetDC(nullptr)) {
            *held = GetDeviceCaps(screen, index);
            ReleaseDC(nullptr, screen);
        }
    }
    return *held;
}

bool IsBitmapPicture(HWND control) {
    char className[16];
    if (GetClassNameA(control, className, sizeof className) == 0) return false;
    if (CompareNoCase(className, "STATIC") != 0) return false;
    // The picture type is the low five style bits; icons, frames and texts share the class.
    return (GetWindowLongPtrA(control, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

}  // namespace

int32_t ScaleX(int32_t value) { return value * Resolution(&gResolutionX, LOGPIXELSX) / 96; }
int32_t ScaleY(int32_t value) { return value * Resolution(&gResolutionY, LOGPIXELSY) / 96; }

bool IsHighDpi() { return ScaleX(100) >= 125 || ScaleY(100) >= 125; }

void SetDisplayResolution(int32_t horizontal, int32_t vertical) {
    gResolutionX = horizontal;
    gResolutionY = vertical;
}

void* ScaleBitmap(void* bitmap, int32_t width, int32_t maxHeight) {
    BITMAP source;
    if (GetObjectA(static_cast<HBITMAP>(bitmap), sizeof source, &source) == 0) return nullptr;
    if (source.bmWidth <= 0 || source.bmHeight <= 0) return nullptr;
    int32_t height = width * source.bmHeight / source.bmWidth;
    if (height > maxHeight) height = maxHeight;

    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return nullptr;
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    if (scaled != nullptr && from != nullptr && to != nullptr) {
        HGDIOBJ oldFrom = SelectObject(from, bitmap);
        HGDIOBJ oldTo = SelectObject(to, scaled);
        StretchBlt(to, 0, 0, width, height, from, 0, 0, source.bmWidth, source.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (from != nullptr) DeleteDC(from);
    if (to != nullptr) DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return scaled;
}

void ScaleDialogBitmaps(void* dialog) {
    if (!IsHighDpi()) return;
    HWND first = GetWindow(static_cast<HWND>(dialog), GW_CHILD);
    HWND child = first;
    for (int seen = 0; child != nullptr && seen < kMaxChildren; ++seen) {
        if (IsBitmapPicture(child)) {
            auto old =
                reinterpret_cast<HBITMAP>(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
            BITMAP size;
            if (old != nullptr && GetObjectA(old, sizeof size, &size) != 0) {
                if (void* scaled = ScaleBitmap(old, ScaleX(size.bmWidth), ScaleY(size.bmHeight))) {
                    SendMessageA(child, STM_SETIMAGE, IMAGE_BITMAP,
                                 reinterpret_cast<LPARAM>(scaled));
                    // The logo is shared by both dialogs and deleted at shutdown.
                    if (old != gWindowsUi.logoBitmap) DeleteObject(old);
                }
            }
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}
