// html_view.cpp -- the start and licence texts shown in the dialog's own text control, rendered
// as plain text.
#include "ui/html_view.h"

#include <windows.h>

#include "platform/heap.h"
#include "platform/strings.h"
#include "ui/html_text.h"

void CreateHtmlView(HtmlView* view, void* module, void* placeholder, const char* text) {
    if (view == nullptr || text == nullptr) return;
    view->loaded = 0;
    view->module = module;
    view->text = text;
    DestroyHtmlView(view);

    // Without a browser the placeholder shows the text: HTML as it is, plain text turned into
    // HTML first, so that both render the same way (line breaks, repeated blanks).
    // When memory is short the placeholder keeps its text.
    size_t length = TextLength(text);
    if (char* buffer = static_cast<char*>(HeapAllocate(HtmlWorkSize(length)))) {
        CopyBytes(buffer, text, length + 1);
        if (!LooksLikeHtml(buffer)) TextToHtml(buffer);
        char* plain = HtmlToPlainText(buffer);
        HeapRelease(buffer);
        if (plain != nullptr) {
            SetWindowTextA(static_cast<HWND>(placeholder), plain);
            HeapRelease(plain);
        }
    }
    view->text = nullptr;
}

void DestroyHtmlView(HtmlView* view) {
    if (view == nullptr) return;
    if (view->window != nullptr) DestroyWindow(static_cast<HWND>(view->window));
    view->window = nullptr;
}
