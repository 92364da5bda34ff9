// browser_embed.h -- the HTML view window: its class, the browser embedded into it as it is
// created, the document built from the text, and the zoom.
#pragma once

#include <windows.h>

struct HtmlView;

// The view window's class; registering it again fails without harm.
constexpr char kHtmlViewClassName[] = "ZeqHtmlClassName";
void RegisterHtmlViewClass(HINSTANCE module);

// The view window's procedure. The creation parameter is the HtmlView; creating the window
// embeds the browser and loads view->text into it, setting view->loaded.
LRESULT CALLBACK HtmlViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The document for a text as the browser reads it: a zero-filled GlobalAlloc block of
// 6 x length + 256 bytes holding the head and the text (plain text turned into HTML), in UTF-8
// behind a byte-order mark when the conversion works. Null when no block can be had. The caller
// owns the block (a stream made over it may take it over).
HGLOBAL AssembleDocument(const char* text);

// Waits for the loaded page to be complete, at most 10 seconds, then shows it at 150 percent.
void ZoomHtmlView(HtmlView* view);
