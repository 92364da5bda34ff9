// logo_test.cpp -- the display scale and the dialog bitmaps stretched to it, with the
// resolution set as a screen would give it.
#ifdef _WIN32

#include "ui/win32/logo.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "ui/win32/windows_ui.h"

namespace {

// Holds a resolution for one test and lets the screen be asked again afterwards.
struct Resolution {
    Resolution(int32_t horizontal, int32_t vertical) { SetDisplayResolution(horizontal, vertical); }
    // Zeroes drop the held resolution. As a destructor this also runs when an ASSERT leaves the
    // test early, so a made-up resolution cannot leak into the next test.
    ~Resolution() { SetDisplayResolution(0, 0); }
};

// A screen-compatible bitmap whose top half is red and bottom half blue.
HBITMAP MakeBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    // The screen's context is used on purpose: a new memory context holds a monochrome bitmap, and
    // one made to match it would lose the red and blue.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT top = {0, 0, width, height / 2};
    RECT bottom = {0, height / 2, width, height};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &top, red);
    FillRect(dc, &bottom, blue);
    DeleteObject(red);
    DeleteObject(blue);
    // The bitmap has to be out of the context before it is returned, since a bitmap can be
    // selected into just one context at a time. The caller owns it and must delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info = {};
    // A handle that no longer names a bitmap gives -1, -1. The dialog test uses this to see that
    // an old bitmap was deleted.
    if (GetObjectA(bitmap, sizeof info, &info) == 0) return SIZE{-1, -1};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The bitmap is selected into a context of its own for the reading and taken out again, so it can
// still be deleted or used elsewhere afterwards.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF color = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return color;
}

}  // namespace

// 96 dots per inch count as 100 percent and results are rounded down: 100 * 119 / 96 is 123.96 and
// gives 123. One direction at 120 is enough to count as high; 119 is not.
TEST(LogoTest, ScalesFollowTheResolution) {
    struct Case {
        int32_t horizontal, vertical;
        int32_t x100, y100;
        bool high;
    };
    const Case cases[] = {
        {96, 96, 100, 100, false},  {120, 120, 125, 125, true}, {144, 144, 150, 150, true},
        {119, 96, 123, 100, false}, {96, 120, 100, 125, true},  {72, 72, 75, 75, false},
    };
    for (const Case& c : cases) {
        // Packs both values into one number for the trace: 144 by 120 shows as 144120.
        SCOPED_TRACE(c.horizontal * 1000 + c.vertical);
        Resolution resolution(c.horizontal, c.vertical);
        EXPECT_EQ(ScaleX(100), c.x100);
        EXPECT_EQ(ScaleY(100), c.y100);
        EXPECT_EQ(IsHighDpi(), c.high);
    }
    // Without a held value the screen is asked, and its answer is kept.
    SetDisplayResolution(0, 0);
    // The real value depends on the machine, so the test asks just for a positive one that stays
    // the same on the second call.
    EXPECT_GT(ScaleX(96), 0);
    EXPECT_EQ(ScaleX(96), ScaleX(96));
}

// The width is taken as given and the height follows the picture's own proportions, up to the
// given limit. At 144 by 120 the width 150 would need a height of 300, but the limit is 200 * 120
// / 96 = 250. At 120 by 144 the proportions give 250, below the limit of 300.
TEST(LogoTest, BitmapStretchesWithTheHeightCappedByTheVerticalScale) {
    struct Case {
        int32_t horizontal, vertical;
        int width, height;
    };
    const Case cases[] = {
        {96, 96, 100, 200},   {120, 120, 125, 250},
        {144, 144, 150, 300}, {144, 120, 150, 250},  // the aspect ratio would give 300
        {120, 144, 125, 250},                        // the aspect ratio stays below the cap
    };
    HBITMAP logo = MakeBitmap(100, 200);
    ASSERT_NE(logo, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal * 1000 + c.vertical);
        Resolution resolution(c.horizontal, c.vertical);
        auto scaled = static_cast<HBITMAP>(ScaleBitmap(logo, ScaleX(100), ScaleY(200)));
        ASSERT_NE(scaled, nullptr);
        SIZE size = SizeOf(scaled);
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(size.cy, c.height);
        // The whole source is stretched in: red above, blue below, to the edges.
        EXPECT_EQ(PixelOf(scaled, 0, 0), RGB(255, 0, 0));
        // Two rows above the middle keeps clear of the edge where stretching may mix the colours.
        EXPECT_EQ(PixelOf(scaled, c.width - 1, c.height / 2 - 2), RGB(255, 0, 0));
        EXPECT_EQ(PixelOf(scaled, c.width - 1, c.height - 1), RGB(0, 0, 255));
        // The scaled bitmap is a new one that belongs to the caller, so it is deleted per row
        // while the source serves them all.
        DeleteObject(scaled);
    }
    EXPECT_EQ(SizeOf(logo).cx, 100);  // the source is left as it was
    DeleteObject(logo);
}

TEST(LogoTest, DialogBitmapPicturesAreReplacedAndOtherPicturesLeftAlone) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                  nullptr, module, nullptr);
    ASSERT_NE(dialog, nullptr);
    auto picture = [&](DWORD type) {
        return CreateWindowExA(0, "Static", nullptr, WS_CHILD | WS_VISIBLE | type, 0, 0, 10, 10,
                               dialog, nullptr, module, nullptr);
    };
    HWND logoControl = picture(SS_BITMAP);
    HWND otherControl = picture(SS_BITMAP);
    HWND emptyControl = picture(SS_BITMAP);
    HWND iconControl = picture(SS_ICON);
    HWND textControl = picture(SS_LEFT);
    HBITMAP logo = MakeBitmap(100, 200);
    HBITMAP other = MakeBitmap(40, 20);
    HICON icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    SendMessageA(logoControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo));
    SendMessageA(otherControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(other));
    SendMessageA(iconControl, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    SetWindowTextA(textControl, "text");
    HBITMAP heldLogo = gWindowsUi.logoBitmap;
    gWindowsUi.logoBitmap = logo;
    auto bitmapOf = [](HWND control) {
        return reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
    };

    {
        Resolution resolution(96, 96);
        ScaleDialogBitmaps(dialog);
        EXPECT_EQ(bitmapOf(logoControl), logo);
        EXPECT_EQ(bitmapOf(otherControl), other);
    }
    {
        Resolution resolution(144, 144);
        ScaleDialogBitmaps(dialog);
        HBITMAP scaledLogo = bitmapOf(logoControl);
        HBITMAP scaledOther = bitmapOf(otherControl);
        EXPECT_NE(scaledLogo, logo);
        EXPECT_EQ(SizeOf(scaledLogo).cx, 150);
        EXPECT_EQ(SizeOf(scaledLogo).cy, 300);
        EXPECT_EQ(SizeOf(scaledOther).cx, 60);
        EXPECT_EQ(SizeOf(scaledOther).cy, 30);
        // The shared logo stays for the other dialog; any other old bitmap is gone.
        EXPECT_EQ(SizeOf(logo).cx, 100);
        EXPECT_EQ(SizeOf(other).cx, -1);
        EXPECT_EQ(bitmapOf(emptyControl), nullptr);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETIMAGE, IMAGE_ICON, 0)),
                  icon);
        char text[8] = {};
        GetWindowTextA(textControl, text, sizeof text);
        EXPECT_STREQ(text, "text");
    }

    gWindowsUi.logoBitmap = heldLogo;
    DeleteObject(bitmapOf(logoControl));
    DeleteObject(bitmapOf(otherControl));
    DestroyWindow(dialog);
    DeleteObject(logo);
}

#endif  // _WIN32
