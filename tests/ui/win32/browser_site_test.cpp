// browser_site_test.cpp -- the browser container's interfaces on real windows, the document the
// view builds from a text, and the view falling back to its text control without a browser.
#ifdef _WIN32

#include "ui/win32/browser_site.h"

#include <gtest/gtest.h>
#include <ole2.h>
#include <oleidl.h>
#include <windows.h>

#include <functional>
#include <string>

#include "ui/win32/browser_embed.h"
#include "ui/win32/html_view.h"

namespace {

// A top-level window of a system class, hidden, destroyed with the object.
struct TestWindow {
    HWND handle;
    // The default style lacks WS_VISIBLE, so the window stays hidden. 320 by 200 is the outer
    // size; the client area is smaller because of the caption and frame.
    explicit TestWindow(const char* className = "STATIC", DWORD style = WS_OVERLAPPEDWINDOW)
        : handle(CreateWindowExA(0, className, "", style, 10, 10, 320, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr)) {}
    ~TestWindow() {
        // Some tests destroy the window themselves before this runs, hence the check.
        if (IsWindow(handle)) DestroyWindow(handle);
    }
};

// The current count of a COM object, read by adding and removing one reference.
ULONG CountOf(IUnknown* object) {
    // Release returns the count after its decrement, which is the count from before the AddRef, so
    // the object is left as it was found.
    object->AddRef();
    return object->Release();
}

}  // namespace

// The object has several base interfaces, each with its own address inside it. A query has to
// return the pointer that belongs to the interface asked for, and the static_casts in the table
// give that address.
TEST(BrowserSiteTest, QueryInterfaceGivesEachInterfaceOfTheOneObject) {
    TestWindow window;
    BrowserSite* site = CreateBrowserSite(window.handle);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->refCount, 1);

    struct Case {
        const char* name;
        const IID* iid;
        void* expected;  // null: refused
    };
    // IUnknown must give the same pointer whichever interface is asked, because COM compares those
    // pointers to tell objects apart; here it is the IOleClientSite one. IOleWindow and
    // IOleInPlaceUIWindow are bases of the frame interface and are refused all the same.
    const Case cases[] = {
        {"IUnknown", &IID_IUnknown, static_cast<IOleClientSite*>(site)},
        {"IOleClientSite", &IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
        {"IOleInPlaceSite", &IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(site)},
        {"IOleInPlaceFrame", &IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(site)},
        {"IDispatch", &IID_IDispatch, static_cast<IDispatch*>(site)},
        {"IOleWindow", &IID_IOleWindow, nullptr},
        {"IOleInPlaceUIWindow", &IID_IOleInPlaceUIWindow, nullptr},
        {"IOleObject", &IID_IOleObject, nullptr},
        {"IStream", &IID_IStream, nullptr},
    };
    // Asked through each of the four interfaces, the answers are the same.
    IUnknown* askers[] = {static_cast<IOleClientSite*>(site), static_cast<IOleInPlaceSite*>(site),
                          static_cast<IOleInPlaceFrame*>(site), static_cast<IDispatch*>(site)};
    for (IUnknown* asker : askers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            LONG before = site->refCount;
            // A value that is not null shows that a refused query sets the pointer to null and
            // does not just leave it.
            void* result = reinterpret_cast<void*>(1);
            HRESULT hr = asker->QueryInterface(*c.iid, &result);
            EXPECT_EQ(hr, c.expected != nullptr ? S_OK : E_NOINTERFACE);
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(site->refCount, before + (c.expected != nullptr ? 1 : 0));
            // A successful query hands out a reference. Giving it back here brings the count to 1
            // again before the next row.
            if (result != nullptr) static_cast<IUnknown*>(result)->Release();
        }
        // Without a place for the result the query fails with E_POINTER. The count of 1 after the
        // loop shows that this takes no reference.
        EXPECT_EQ(asker->QueryInterface(IID_IOleClientSite, nullptr), E_POINTER);
    }
    EXPECT_EQ(site->refCount, 1);
    // This gives up the reference from CreateBrowserSite. It is the last one, so site must not be
    // used afterwards.
    EXPECT_EQ(static_cast<IOleInPlaceFrame*>(site)->Release(), 0u);
}

// The site owns one reference to the object it holds and gives it up when its own count reaches
// zero, not earlier.
TEST(BrowserSiteTest, CountsReferencesAndReleasesTheObjectAtZero) {
    TestWindow window;
    BrowserSite* site = CreateBrowserSite(window.handle);
    ASSERT_NE(site, nullptr);
    // A real COM object stands for the browser; the site takes over one reference to it.
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG held = CountOf(stream);
    // This extra reference is the one handed to the site. The test keeps its own, so the stream is
    // still alive to be counted once the site is gone.
    stream->AddRef();
    site->object = stream;

    // The calls go through four different interfaces and still move one shared count: 2, 3, 2, 1.
    EXPECT_EQ(static_cast<IDispatch*>(site)->AddRef(), 2u);
    EXPECT_EQ(static_cast<IOleInPlaceSite*>(site)->AddRef(), 3u);
    EXPECT_EQ(static_cast<IOleClientSite*>(site)->Release(), 2u);
    EXPECT_EQ(static_cast<IOleInPlaceFrame*>(site)->Release(), 1u);
    // With one reference to the site left, the stream is still held. The next Release ends the
    // site, and the stream's count drops back to held.
    EXPECT_EQ(CountOf(stream), held + 1);
    EXPECT_EQ(static_cast<IDispatch*>(site)->Release(), 0u);
    EXPECT_EQ(CountOf(stream), held);
    stream->Release();
}

// Pins the fixed answer of the hosting methods that do no real work here. GetWindow and
// GetWindowContext have tests of their own.
TEST(BrowserSiteTest, OperationsThatHostingNeedsNotAreRefused) {
    TestWindow window;
    BrowserSite* site = CreateBrowserSite(window.handle);
    ASSERT_NE(site, nullptr);
    IOleClientSite* client = site;
    IOleInPlaceSite* inPlace = site;
    IOleInPlaceFrame* frame = site;
    IDispatch* dispatch = site;
    RECT rect = {};
    BORDERWIDTHS widths = {};
    OLEMENUGROUPWIDTHS groups = {};
    MSG message = {};
    UINT count = 7;
    ITypeInfo* info = nullptr;

    struct Case {
        const char* name;
        // The lambdas capture the locals above by reference and run in the loop below, not while
        // the table is built, so those locals must live as long as the table.
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // The rows go through the client site, the in-place site, the frame and the dispatch interface
    // in turn. ContextSensitiveHelp is declared by both the in-place site and the frame, so it is
    // called through each. CanInPlaceActivate has to say S_OK, as another answer would forbid
    // activation in place.
    const Case cases[] = {
        {"SaveObject", [&] { return client->SaveObject(); }, E_NOTIMPL},
        {"GetMoniker", [&] { return client->GetMoniker(0, 0, nullptr); }, E_NOTIMPL},
        {"GetContainer", [&] { return client->GetContainer(nullptr); }, E_NOINTERFACE},
        {"ShowObject", [&] { return client->ShowObject(); }, S_OK},
        {"OnShowWindow", [&] { return client->OnShowWindow(TRUE); }, S_OK},
        {"RequestNewObjectLayout", [&] { return client->RequestNewObjectLayout(); }, E_NOTIMPL},

        {"site ContextSensitiveHelp", [&] { return inPlace->ContextSensitiveHelp(TRUE); },
         E_NOTIMPL},
        {"CanInPlaceActivate", [&] { return inPlace->CanInPlaceActivate(); }, S_OK},
        {"OnInPlaceActivate", [&] { return inPlace->OnInPlaceActivate(); }, S_OK},
        {"OnUIActivate", [&] { return inPlace->OnUIActivate(); }, S_OK},
        {"Scroll",
         [&] {
             return inPlace->Scroll(SIZE{1, 1});
         },
         E_NOTIMPL},
        {"OnUIDeactivate", [&] { return inPlace->OnUIDeactivate(FALSE); }, E_NOTIMPL},
        {"OnInPlaceDeactivate", [&] { return inPlace->OnInPlaceDeactivate(); }, S_OK},
        {"DiscardUndoState", [&] { return inPlace->DiscardUndoState(); }, E_NOTIMPL},
        {"DeactivateAndUndo", [&] { return inPlace->DeactivateAndUndo(); }, E_NOTIMPL},
        {"OnPosRectChange", [&] { return inPlace->OnPosRectChange(&rect); }, S_OK},

        {"frame ContextSensitiveHelp", [&] { return frame->ContextSensitiveHelp(FALSE); },
         E_NOTIMPL},
        {"GetBorder", [&] { return frame->GetBorder(&rect); }, E_NOTIMPL},
        {"RequestBorderSpace", [&] { return frame->RequestBorderSpace(&widths); }, E_NOTIMPL},
        {"SetBorderSpace", [&] { return frame->SetBorderSpace(&widths); }, E_NOTIMPL},
        {"SetActiveObject", [&] { return frame->SetActiveObject(nullptr, nullptr); }, E_NOTIMPL},
        {"InsertMenus", [&] { return frame->InsertMenus(nullptr, &groups); }, E_NOTIMPL},
        {"SetMenu", [&] { return frame->SetMenu(nullptr, nullptr, nullptr); }, E_NOTIMPL},
        {"RemoveMenus", [&] { return frame->RemoveMenus(nullptr); }, E_NOTIMPL},
        {"SetStatusText", [&] { return frame->SetStatusText(L"x"); }, S_OK},
        {"EnableModeless", [&] { return frame->EnableModeless(TRUE); }, E_NOTIMPL},
        {"TranslateAccelerator", [&] { return frame->TranslateAccelerator(&message, 0); }, S_OK},

        {"GetTypeInfoCount", [&] { return dispatch->GetTypeInfoCount(&count); }, E_NOTIMPL},
        {"GetTypeInfo", [&] { return dispatch->GetTypeInfo(0, 0, &info); }, E_NOTIMPL},
        {"Invoke",
         [&] {
             DISPPARAMS none = {};
             return dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                                     nullptr);
         },
         DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }

    // LPOLESTR points to characters that may be written, so the name is an array and not a
    // literal.
    wchar_t name[] = L"anything";
    LPOLESTR names[] = {name};
    // The start value differs from -1, which is DISPID_UNKNOWN, so the check proves that the id
    // was written even though the call fails.
    DISPID id = 5;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, -1);
    // None of the calls above may leave a reference behind, or the Release that follows would not
    // end the site.
    EXPECT_EQ(site->refCount, 1);
    client->Release();
}

// The site keeps the bare handle of a window it does not own, so it has to find out at the time of
// the call whether that window still exists. Both interfaces inherit GetWindow from IOleWindow and
// must agree.
TEST(BrowserSiteTest, GetWindowAnswersOnlyForALiveWindow) {
    TestWindow window;
    BrowserSite* site = CreateBrowserSite(window.handle);
    ASSERT_NE(site, nullptr);
    IOleWindow* askers[] = {static_cast<IOleInPlaceSite*>(site),
                            static_cast<IOleInPlaceFrame*>(site)};
    for (IOleWindow* asker : askers) {
        HWND result = nullptr;
        EXPECT_EQ(asker->GetWindow(&result), S_OK);
        EXPECT_EQ(result, window.handle);
    }
    // The window goes before the site here. From now on the stored handle is stale and the answer
    // changes to S_FALSE.
    DestroyWindow(window.handle);
    for (IOleWindow* asker : askers) {
        HWND result = reinterpret_cast<HWND>(1);
        EXPECT_EQ(asker->GetWindow(&result), S_FALSE);
        EXPECT_EQ(result, reinterpret_cast<HWND>(1));  // nothing stored
    }
    static_cast<IOleClientSite*>(site)->Release();
}

TEST(BrowserSiteTest, WindowContextIsTheClientAreaWithTheSiteAsFrame) {
    TestWindow window;
    BrowserSite* site = CreateBrowserSite(window.handle);
    ASSERT_NE(site, nullptr);
    RECT client;
    GetClientRect(window.handle, &client);
    // A client area without width would make the comparisons below pass on zeroes.
    ASSERT_GT(client.right, 0);

    IOleInPlaceFrame* frame = nullptr;
    // The start values of this and the rectangles are ones the call must replace: document has to
    // become null, and the rectangles the client area from 0, 0.
    IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    RECT position = {-1, -1, -1, -1};
    RECT clip = {-1, -1, -1, -1};
    OLEINPLACEFRAMEINFO info;
    // Filling the structure with a pattern makes a field that the call forgets to set show up in
    // the checks.
    FillMemory(&info, sizeof info, 0x55);
    EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
    EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
    // The frame pointer comes with a reference of its own, so the count goes from 1 to 2. The
    // caller gives it back through frame before the site's own reference is released.
    EXPECT_EQ(site->refCount, 2);
    EXPECT_EQ(document, nullptr);
    for (const RECT* r : {&position, &clip}) {
        EXPECT_EQ(r->left, 0);
        EXPECT_EQ(r->top, 0);
        EXPECT_EQ(r->right, client.right);
        EXPECT_EQ(r->bottom, client.bottom);
    }
    // The structure's size with 8-byte handles: 4 + 4 + 8 + 8 + 4 bytes and 4 of padding.
    EXPECT_EQ(info.cb, 32u);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.hwndFrame, window.handle);
    EXPECT_EQ(info.haccel, nullptr);
    EXPECT_EQ(info.cAccelEntries, 0u);
    frame->Release();
    EXPECT_EQ(static_cast<IOleClientSite*>(site)->Release(), 0u);
}

// The view window's procedure without a browser: the site follows the window's size, and the
// window's end releases the site and what it holds.
TEST(HtmlViewTest, WindowSizesTheSiteAndReleasesItWhenDestroyed) {
    TestWindow parent;
    RegisterHtmlViewClass(GetModuleHandleA(nullptr));
    // No view as creation parameter: nothing is embedded while the window is made.
    HWND window = CreateWindowExA(0, kHtmlViewClassName, nullptr, WS_CHILD, 0, 0, 50, 40,
                                  parent.handle, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The view is put together by hand, with a stream where the browser object would be, so that
    // the window procedure can be tested alone.
    HtmlView view = {};
    view.window = window;
    view.site = CreateBrowserSite(window);
    ASSERT_NE(view.site, nullptr);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG held = CountOf(stream);
    stream->AddRef();
    view.site->object = stream;
    // The window procedure reaches the view through this pointer. It is set once the site and its
    // object are in place, and view must stay alive until the window is destroyed.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&view));

    // The size message is handled before SetWindowPos returns, so the rectangle can be read at
    // once. A plain child window has no border, so its client area is the full 120 by 90.
    SetWindowPos(window, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(view.site->rect.left, 0);
    EXPECT_EQ(view.site->rect.top, 0);
    EXPECT_EQ(view.site->rect.right, 120);
    EXPECT_EQ(view.site->rect.bottom, 90);

    // Destroying the window releases the site and clears both fields of the view, so nothing is
    // left pointing at what is gone. The stream's count shows that the site's reference went too.
    DestroyWindow(window);
    EXPECT_EQ(view.site, nullptr);
    EXPECT_EQ(view.window, nullptr);
    EXPECT_EQ(CountOf(stream), held);
    stream->Release();
}

namespace {

// The document block as text, and whether it starts with the UTF-8 byte-order mark.
std::string DocumentOf(const char* text, bool* marked) {
    HGLOBAL block = AssembleDocument(text);
    EXPECT_NE(block, nullptr);
    if (block == nullptr) return {};
    // Six bytes per character cover the worst growth, a blank that becomes "&nbsp;", and 256 more
    // are for what is put around the text. The nine characters of "a  b\r\n\r\nc" give 54 + 256 =
    // 310.
    EXPECT_EQ(GlobalSize(block), 6 * strlen(text) + 256);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    *marked = bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF';
    // The copy starts behind the three bytes of the mark and runs to the terminating zero. It must
    // be made before the block is unlocked and freed.
    std::string document = bytes + 3;
    GlobalUnlock(block);
    GlobalFree(block);
    return document;
}

// The charset named here has to match the bytes that follow, which are UTF-8 whatever the code
// page of the text was.
const std::string kHead =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

}  // namespace

TEST(HtmlViewTest, DocumentCarriesTheHeadAndTheTextInUtf8) {
    struct Case {
        const char* text;
        std::string document;  // behind the byte-order mark
    };
    const std::string style = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
    const Case cases[] = {
        // Plain text: turned into HTML on its own inside the program's document, its tags kept
        // and what cannot be markup escaped.
        {"a  b\r\n\r\nc", "<html>" + kHead + style + "a &nbsp;b<br>c</html>"},
        {"<b>bold", "<html>" + kHead + style + "<b>bold</html>"},
        {"5 < 6 and 7 > 3.", "<html>" + kHead + style + "5 &lt; 6 and 7 > 3.</html>"},
        // HTML: taken as it is, inside the program's document.
        {"x<b>y</b>", "<html>" + kHead + "x<b>y</b></html>"},
        // The author's own document gives up its opening tag to the program's, head and all.
        {"  <HTML><body>z</body></html>", "<html>" + kHead + "<body>z</body></html>"},
        {"<html", "<html>" + kHead + style + "&lt;html</html>"},
        // An opening <html> without any closing tag is plain text like any other.
        {"<html>a<b", "<html>" + kHead + style + "<html>a&lt;b</html>"},
        // The system code page (1252 here) becomes UTF-8.
        {"caf\xE9</p>", "<html>" + kHead + "caf\xC3\xA9</p></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool marked = false;
        EXPECT_EQ(DocumentOf(c.text, &marked), c.document);
        EXPECT_TRUE(marked);
    }
}

// Wine has no HTML engine here: the browser never gives a document, and the view ends in its
// fallback once the wait for it is over.
TEST(HtmlViewTest, WithoutADocumentTheTextControlShowsPlainText) {
    TestWindow dialog("STATIC", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    HWND edit = CreateWindowExA(0, "EDIT", "placeholder",
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_BORDER, 20, 20, 200, 100,
                                dialog.handle, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    // The window of an earlier creation goes first.
    HWND earlier = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, dialog.handle, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    HtmlView view = {};
    view.window = earlier;
    view.zoom = 150;
    CreateHtmlView(&view, GetModuleHandleA(nullptr), edit, "x</p>y");

    EXPECT_FALSE(IsWindow(earlier));

    EXPECT_FALSE(view.loaded);
    EXPECT_TRUE(view.oleReady);
    EXPECT_EQ(view.window, nullptr);
    EXPECT_EQ(view.site, nullptr);
    EXPECT_EQ(view.browser, nullptr);
    EXPECT_EQ(view.text, nullptr);
    EXPECT_EQ(FindWindowExA(dialog.handle, nullptr, kHtmlViewClassName, nullptr), nullptr);
    EXPECT_NE(GetWindowLongPtrA(edit, GWL_STYLE) & WS_VISIBLE, 0);
    char shown[64] = {};
    GetWindowTextA(edit, shown, sizeof shown);
    EXPECT_STREQ(shown, "x\r\n\r\ny");
    if (view.oleReady) OleUninitialize();
}

// The fallback's text control shows what the browser would: the script's joined start text on
// two lines, a heading and paragraphs each on lines of their own.
TEST(HtmlViewTest, FallbackShowsTheTextsLines) {
    TestWindow dialog("STATIC", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 20, 20, 200,
                                100, dialog.handle, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"First piece of text<br>Second piece", "First piece of text\r\nSecond piece"},
        {"<h1>Demo</h1>\r\n<p>Installs it.</p>\r\n<p>Then runs.</p>",
         "Demo\r\n\r\nInstalls it.\r\n\r\nThen runs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HtmlView view = {};
        CreateHtmlView(&view, GetModuleHandleA(nullptr), edit, c.text);
        EXPECT_FALSE(view.loaded);
        char shown[128] = {};
        GetWindowTextA(edit, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
        if (view.oleReady) OleUninitialize();
    }
}

#endif  // _WIN32
