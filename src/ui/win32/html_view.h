// html_view.h -- the view that shows the start or licence text over the dialog's own text
// control, with a plain-text rendering in that control when no browser can show it.
#pragma once

#include <cstdint>

struct BrowserSite;
struct IWebBrowser2;

struct HtmlView {
    void* module;           // HMODULE that registers the window class and creates the window
    void* window;           // HWND of the view window, or null
    BrowserSite* site;      // the container hosting the browser, or null
    IWebBrowser2* browser;  // the browser, or null
    const char* text;       // borrowed from the caller while the view is created
    uint8_t oleReady;       // this view initialised OLE; the shutdown releases it once
    uint8_t loaded;         // the text is in the browser
    uint32_t zoom;          // display scale in percent, 100 at 96 dots per inch
};

// Shows text in place of the placeholder control (an HWND); the text need only stay valid
// during the call.
void CreateHtmlView(HtmlView* view, void* module, void* placeholder, const char* text);
// Destroys the view window, when there is one. A null view does nothing.
void DestroyHtmlView(HtmlView* view);
