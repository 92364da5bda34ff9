// dialog_localize.cpp -- applies the message block to a dialog as it is created: layout direction,
// translated title and control texts, and the dialog's size factors.
#include "ui/win32/dialog_localize.h"

#include <windows.h>

#include "platform/base.h"
#include "run/message_table.h"

namespace {

// A dialog has far fewer controls; the bound only keeps a broken window chain from looping.
constexpr int kMaxChildren = 512;

void TranslateWindowText(HWND window, const char* dialogName) {
    char text[kPathSize];
    if (GetWindowTextA(window, text, kPathSize) <= 0) return;
    TranslateText(text, kKindDialog, dialogName, text);
    SetWindowTextA(window, text);
}

void TranslateAndScale(HWND dialog, const char* dialogName) {
    uint32_t fx = 100;
    uint32_t fy = 100;
    bool scaled = DialogScale(dialogName, &fx, &fy);
    int sx = static_cast<int>(fx);
    int sy = static_cast<int>(fy);

    RECT outer;
    RECT client;
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &client);
    // The frame's share of the window size, border and caption, plus one.
    int dx = (outer.right - outer.left) - client.right + 1;
    int dy = (outer.bottom - outer.top) - client.bottom + 1;
    if (scaled) {
        // The dialog grows around its centre: one that was centred on the screen stays so.
        int width = client.right * sx / 100 + dx;
        int height = client.bottom * sy / 100 + dy;
        int newLeft = (outer.left + outer.right - width) / 2;
        int newTop = (outer.top + outer.bottom - height) / 2;
        SetWindowPos(dialog, nullptr, newLeft, newTop, width, height, SWP_NOZORDER);
        // The children moved with the dialog: their places are measured from where it is now.
        GetWindowRect(dialog, &outer);
    }
    TranslateWindowText(dialog, dialogName);

    // Without the lower frame what is left of dy is the caption and the upper frame, the
    // distance from the window's top to the client area's.
    int top = dy - GetSystemMetrics(SM_CYDLGFRAME);
    // In a mirrored dialog a child's x counts from the client area's right edge, so the distance
    // to keep is the one from the right; measured from the left, the scaled controls would fall
    // back into the unmirrored order and the widest would be cut off at the edge.
    // Its right edge is taken after the resize: the children kept their distance to it.
    bool mirrored = (GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    RECT resized = outer;
    if (mirrored) GetWindowRect(dialog, &resized);
    HWND first = GetWindow(dialog, GW_CHILD);
    HWND child = first;
    for (int n = 0; child != nullptr && n < kMaxChildren; ++n) {
        TranslateWindowText(child, dialogName);
        if (scaled) {
            RECT r;
            GetWindowRect(child, &r);
            int x = mirrored ? resized.right - r.right - dx / 2 : r.left - outer.left - dx / 2;
            SetWindowPos(child, nullptr, x * sx / 100, (r.top - outer.top - top) * sy / 100,
                         (r.right - r.left + 1) * sx / 100, (r.bottom - r.top + 1) * sy / 100,
                         SWP_NOZORDER);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}

}  // namespace

void LocalizeDialog(void* window, unsigned message, const char* dialogName) {
    HWND dialog = static_cast<HWND>(window);
    if (message == WM_SETFONT) {
        // Controls created after this point take the mirrored layout of their parent.
        if (gMessageTable.rtl) {
            LONG style = GetWindowLongA(dialog, GWL_EXSTYLE);
            SetWindowLongA(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
        }
    } else if (message == WM_INITDIALOG) {
        TranslateAndScale(dialog, dialogName);
    }
}
