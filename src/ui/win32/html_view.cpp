// html_view.cpp -- the start and licence texts shown in an embedded browser over the dialog's
// own text control, or rendered as plain text in that control when no browser can show them.
#include "ui/win32/html_view.h"

#include <windows.h>
// The control and COM headers build on the types declared above.
#include <commctrl.h>
#include <ole2.h>

#include "platform/heap.h"
#include "platform/strings.h"
#include "ui/html_text.h"
#include "ui/win32/browser_embed.h"

namespace {

// HTML as it is, plain text turned into HTML first, so that both render the same way (line
// breaks, repeated blanks). When memory is short the placeholder keeps its text.
void ShowPlainText(HWND placeholder, const char* text) {
    size_t length = TextLength(text);
    char* buffer = static_cast<char*>(HeapAllocate(HtmlWorkSize(length)));
    if (buffer == nullptr) return;
    CopyBytes(buffer, text, length + 1);
    if (!LooksLikeHtml(buffer)) TextToHtml(buffer);
    char* plain = HtmlToPlainText(buffer);
    HeapRelease(buffer);
    if (plain == nullptr) return;
    SetWindowTextA(placeholder, plain);
    HeapRelease(plain);
}

}  // namespace

void CreateHtmlView(HtmlView* view, void* module, void* placeholder, const char* text) {
    if (view == nullptr || text == nullptr) return;
    if (!view->oleReady) {
        OleInitialize(nullptr);
        InitCommonControls();
        view->oleReady = 1;
    }
    auto control = static_cast<HWND>(placeholder);
    auto instance = static_cast<HINSTANCE>(module);
    view->loaded = 0;
    ShowWindow(control, SW_HIDE);
    RegisterHtmlViewClass(instance);
    view->module = module;
    view->text = text;

    RECT area = {};
    GetWindowRect(control, &area);
    HWND parent = GetParent(control);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    DestroyHtmlView(view);

    // One pixel narrower on each side than the control, so the control's frame stays in view.
    // Creating the window embeds the browser and loads the text.
    HWND window = CreateWindowExA(0, kHtmlViewClassName, nullptr, WS_CHILD, area.left + 1, area.top,
                                  area.right - area.left - 2, area.bottom - area.top, parent,
                                  nullptr, instance, view);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }

    if (view->loaded) {
        if (view->zoom > 100) ZoomHtmlView(view);
    } else {
        DestroyHtmlView(view);
        ShowWindow(control, SW_SHOW);
        ShowPlainText(control, text);
    }
    view->text = nullptr;
}

void DestroyHtmlView(HtmlView* view) {
    if (view == nullptr) return;
    if (view->window != nullptr) DestroyWindow(static_cast<HWND>(view->window));
    view->window = nullptr;
}
