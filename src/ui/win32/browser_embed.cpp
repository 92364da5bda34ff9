// browser_embed.cpp -- the HTML view window: embeds the web browser control in place, loads the
// text into it from memory in offline mode, zooms it, and closes it with the window.
#include "ui/win32/browser_embed.h"

#include <windows.h>
// The COM headers build on the types declared above.
#include <exdisp.h>
#include <ole2.h>
#include <oleidl.h>

#include <cstring>

#include "platform/heap.h"
#include "platform/strings.h"
#include "ui/html_text.h"
#include "ui/win32/browser_site.h"
#include "ui/win32/html_view.h"

namespace {

// Both waits, for the document and for the finished page, give up after this long.
constexpr DWORD kWaitMilliseconds = 10000;
// The page is always shown at this scale on a high-resolution display, whatever that scale is.
constexpr LONG kZoomPercent = 150;

// The head names the character set; a failed conversion turns its "utf-8" into "_tf-8", which
// no browser takes for UTF-8, so the page is then read in the system's code page.
constexpr char kDocumentStart[] = "<html>";
constexpr char kHeadStart[] =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char kHeadEnd[] = "utf-8\"></head>";
constexpr char kDocumentEnd[] = "</html>";

char* Append(char* put, const char* text) {
    size_t length = TextLength(text);
    CopyBytes(put, text, length + 1);
    return put + length;
}

// Keeps the dialogs alive while the browser works: one waiting message is taken off the queue
// and then handled. Taken first, so that a paint message, which handling removes, can never
// leave the take waiting for a message that does not come.
void HandleWaitingMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
    GetMessageA(&message, nullptr, 0, 0);
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// The document exists only some time after the navigation to the empty page; the text goes
// into it through its stream interface.
bool LoadStream(IWebBrowser2* browser, IStream* stream) {
    DWORD start = GetTickCount();
    IDispatch* document = nullptr;
    while (FAILED(browser->get_Document(&document)) || document == nullptr) {
        document = nullptr;
        if (GetTickCount() - start > kWaitMilliseconds) return false;
        HandleWaitingMessage();
    }
    IPersistStreamInit* persist = nullptr;
    bool loaded = SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit,
                                                     reinterpret_cast<void**>(&persist))) &&
                  persist != nullptr;
    if (loaded) {
        loaded = SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream));
        persist->Release();
    }
    document->Release();
    return loaded;
}

bool LoadText(IWebBrowser2* browser, const char* text) {
    if (browser == nullptr || text == nullptr) return false;
    // The waits below handle messages; a handler that destroys the view must not take the
    // browser away from under the load.
    browser->AddRef();
    VARIANT none;
    VariantInit(&none);
    BSTR blank = SysAllocString(L"about:blank");
    browser->Navigate(blank, &none, &none, &none, &none);
    SysFreeString(blank);

    bool loaded = false;
    if (HGLOBAL block = AssembleDocument(text)) {
        IStream* stream = nullptr;
        if (SUCCEEDED(CreateStreamOnHGlobal(block, TRUE, &stream)) && stream != nullptr) {
            loaded = LoadStream(browser, stream);
            stream->Release();  // frees the block
        } else {
            GlobalFree(block);
        }
    }
    browser->Release();
    return loaded;
}

// The browser shows its pages through the HTML document class. Without it (no HTML engine
// installed, as under Wine without one) the browser object may still be made, and the wait for
// a document would only run out: the caller then falls back to plain text at once.
bool HtmlDocumentAvailable() {
    CLSID documentClass;
    if (FAILED(CLSIDFromProgID(L"htmlfile", &documentClass))) return false;
    IUnknown* document = nullptr;
    if (FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&document))) ||
        document == nullptr)
        return false;
    document->Release();
    return true;
}

void EmbedBrowser(HtmlView* view, HWND window) {
    view->window = window;
    if (!HtmlDocumentAvailable()) return;
    BrowserSite* site = CreateBrowserSite(window);
    if (site == nullptr) return;
    view->site = site;

    CLSID browserClass;
    if (FAILED(CLSIDFromString(L"Shell.Explorer", &browserClass))) return;
    if (FAILED(CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IUnknown, reinterpret_cast<void**>(&site->object))) ||
        site->object == nullptr) {
        site->object = nullptr;
        return;
    }

    IOleClientSite* clientSite = static_cast<IOleClientSite*>(site);
    IOleObject* oleObject = nullptr;
    site->object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject));
    if (oleObject != nullptr) oleObject->SetClientSite(clientSite);
    IPersistStreamInit* persist = nullptr;
    site->object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist));
    if (persist != nullptr) {
        persist->InitNew();
        persist->Release();
    }
    if (oleObject != nullptr) {
        const LONG verbs[] = {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE};
        for (LONG verb : verbs)
            oleObject->DoVerb(verb, nullptr, clientSite, 0, window, &site->rect);
        oleObject->Release();
    }

    IWebBrowser2* browser = nullptr;
    if (SUCCEEDED(
            site->object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) &&
        browser != nullptr) {
        view->browser = browser;
        // Offline: the page comes from memory, and nothing it names is fetched.
        browser->put_Offline(VARIANT_TRUE);
    }
    view->loaded = LoadText(view->browser, view->text) ? 1 : 0;
}

void CloseEmbeddedObject(BrowserSite* site) {
    if (site->object == nullptr) return;
    IOleObject* oleObject = nullptr;
    if (SUCCEEDED(
            site->object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject))) &&
        oleObject != nullptr) {
        oleObject->Close(OLECLOSE_NOSAVE);
        oleObject->SetClientSite(nullptr);
        oleObject->Release();
    }
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(site->object->QueryInterface(IID_IOleInPlaceObject,
                                               reinterpret_cast<void**>(&inPlace))) &&
        inPlace != nullptr) {
        inPlace->UIDeactivate();
        inPlace->InPlaceDeactivate();
        inPlace->Release();
    }
    site->object->Release();
    site->object = nullptr;
}

void ResizeObject(BrowserSite* site, LPARAM size) {
    site->rect = RECT{0, 0, LOWORD(size), HIWORD(size)};
    if (site->object == nullptr) return;
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(site->object->QueryInterface(IID_IOleInPlaceObject,
                                               reinterpret_cast<void**>(&inPlace))) &&
        inPlace != nullptr) {
        inPlace->SetObjectRects(&site->rect, &site->rect);
        inPlace->Release();
    }
}

}  // namespace

void RegisterHtmlViewClass(HINSTANCE module) {
    WNDCLASSEXA viewClass = {};
    viewClass.cbSize = sizeof viewClass;  // 80 bytes
    viewClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
    viewClass.lpfnWndProc = HtmlViewWindowProc;
    viewClass.hInstance = module;
    viewClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    viewClass.lpszClassName = kHtmlViewClassName;
    RegisterClassExA(&viewClass);
}

LRESULT CALLBACK HtmlViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
            break;
        case WM_CREATE:
            if (view != nullptr) EmbedBrowser(view, window);
            break;
        case WM_SIZE:
            if (view != nullptr && view->site != nullptr) ResizeObject(view->site, lParam);
            break;
        case WM_DESTROY:
            if (view == nullptr) break;
            if (view->browser != nullptr) view->browser->Release();
            view->browser = nullptr;
            if (view->site != nullptr) {
                CloseEmbeddedObject(view->site);
                view->site->Release();
            }
            view->site = nullptr;
            // A view window that goes with its dialog leaves no stale handle in the view.
            if (view->window == window) view->window = nullptr;
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HGLOBAL AssembleDocument(const char* text) {
    size_t length = static_cast<size_t>(lstrlenA(text));
    size_t size = HtmlWorkSize(length);
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    char* document = static_cast<char*>(GlobalLock(block));

    char* put = Append(document, kDocumentStart);
    put = Append(put, kHeadStart);
    put = Append(put, kHeadEnd);
    // An author's own document keeps its body and its closing tag; only its opening tag gives
    // way to ours, which carries the head.
    const char* rest = text;
    while (*rest == ' ') ++rest;
    // A shorter rest is compared as it is, never read past its end.
    int restLength = static_cast<int>(TextLength(rest) < 6 ? TextLength(rest) : 6);
    bool html = LooksLikeHtml(text);
    if (html && CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, rest, restLength, "<html>",
                               6) == CSTR_EQUAL) {
        Append(put, rest + 6);
    } else {
        // Plain text becomes HTML on its own (its markup kept, the rest escaped), inside the
        // program's document; without memory for that it goes in as it is.
        char* converted = html ? nullptr : static_cast<char*>(HeapAllocate(HtmlWorkSize(length)));
        if (converted != nullptr) {
            CopyBytes(converted, text, length + 1);
            TextToHtml(converted);
            put = Append(put, converted);
            HeapRelease(converted);
        } else {
            put = Append(put, text);
        }
        Append(put, kDocumentEnd);
    }

    // The "u" of the character set, found after the conversion has moved it.
    char* charset = std::strstr(document, kHeadStart) + sizeof kHeadStart - 1;
    // The text is in the ANSI code page; the browser gets UTF-8 behind a byte-order mark,
    // written from the fourth byte on. UTF-8 never needs fewer bytes than the ANSI text, so no
    // byte of the old text is left behind its end.
    if (auto* wide = static_cast<wchar_t*>(HeapAllocate(size * sizeof(wchar_t)))) {
        int wideCount = MultiByteToWideChar(CP_ACP, 0, document, -1, wide, static_cast<int>(size));
        int utf8Count = wideCount > 0
                            ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, document + 3,
                                                  static_cast<int>(size - 3), nullptr, nullptr)
                            : 0;
        if (utf8Count > 0) {
            document[0] = static_cast<char>(0xEF);
            document[1] = static_cast<char>(0xBB);
            document[2] = static_cast<char>(0xBF);
        } else {
            *charset = '_';
        }
        HeapRelease(wide);
    }
    GlobalUnlock(block);
    return block;
}

void ZoomHtmlView(HtmlView* view) {
    IWebBrowser2* browser = view->browser;
    if (browser == nullptr) return;
    browser->AddRef();
    DWORD start = GetTickCount();
    READYSTATE state = READYSTATE_UNINITIALIZED;
    while (GetTickCount() - start <= kWaitMilliseconds) {
        if (SUCCEEDED(browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE) break;
        HandleWaitingMessage();
    }
    VARIANT percent;
    VariantInit(&percent);
    percent.vt = VT_I4;
    percent.lVal = kZoomPercent;
    browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &percent, nullptr);
    browser->Release();
}
