// logo.h -- the display scale, and the dialog bitmaps stretched to it on high-resolution
// displays, where dialogs grow with the system font but bitmaps keep their pixel size.
#pragma once

#include <cstdint>

// value x dots per inch / 96, truncated: 100 gives 125 at 120 dots per inch. The resolutions
// are asked of the screen at first use and held for the process; a screen that cannot be asked
// gives 0, and is asked again next time.
int32_t ScaleX(int32_t value);
int32_t ScaleY(int32_t value);
// True when either scale makes 100 into 125 or more.
bool IsHighDpi();

// A new bitmap (HBITMAP, compatible with the screen, owned by the caller) of the given width,
// the whole source stretched into it; its height keeps the source's aspect ratio but is never
// more than maxHeight. Null when the source has no size or no bitmap can be made.
void* ScaleBitmap(void* bitmap, int32_t width, int32_t maxHeight);
// Replaces the bitmap of every bitmap picture control of a dialog (an HWND) by a copy scaled
// to the display; nothing changes at normal resolution. Called after the logo was put in.
void ScaleDialogBitmaps(void* dialog);

// For tests: the resolutions held from now on, as if the screen had given them; 0 lets the
// screen be asked again.
void SetDisplayResolution(int32_t horizontal, int32_t vertical);
