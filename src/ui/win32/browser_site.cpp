// browser_site.cpp -- the browser container's interfaces: one reference count, the view window,
// its client rectangle, and E_NOTIMPL wherever hosting in place needs nothing.
#include "ui/win32/browser_site.h"

#include <new>

#include "platform/heap.h"

// Implements the container side of in-place hosting as one heap object with one count. A site
// starts at a count of 1 for its creator, each pointer handed out by QueryInterface or
// GetWindowContext adds one, and the Release that reaches 0 destroys it. During activation the
// browser asks for its window and rectangles here; later size changes reach it through the view
// window's WM_SIZE, not through these methods. Placement new on HeapAllocate memory is why Release
// runs the destructor by hand and then calls HeapRelease; a plain delete would not match.
BrowserSite* CreateBrowserSite(HWND window) {
    void* memory = HeapAllocate(sizeof(BrowserSite));
    return memory != nullptr ? new (memory) BrowserSite(window) : nullptr;
}

// Each base has its own vtable pointer inside the object, so the cast must name the interface
// asked for. IUnknown goes out through IOleClientSite every time, because COM compares IUnknown
// pointers to tell whether two interfaces belong to one object.
HRESULT BrowserSite::QueryInterface(REFIID iid, void** result) {
    if (result == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *result = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceSite))
        *result = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceFrame))
        *result = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(iid, IID_IDispatch))
        *result = static_cast<IDispatch*>(this);
    else {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    // The caller owns this reference and gives it back with Release; a refused interface returns
    // earlier and leaves the count alone.
    AddRef();
    return S_OK;
}

ULONG BrowserSite::AddRef() { return static_cast<ULONG>(++refCount); }

ULONG BrowserSite::Release() {
    // Kept in a local, since the member is gone once the memory is released.
    LONG count = --refCount;
    if (count != 0) return static_cast<ULONG>(count);
    // Already null when the view window closed the object first; otherwise the site's own
    // reference ends here.
    if (object != nullptr) object->Release();
    object = nullptr;
    this->~BrowserSite();
    HeapRelease(this);
    return 0;
}

HRESULT BrowserSite::SaveObject() { return E_NOTIMPL; }
HRESULT BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
HRESULT BrowserSite::GetContainer(IOleContainer**) { return E_NOINTERFACE; }
HRESULT BrowserSite::ShowObject() { return S_OK; }
HRESULT BrowserSite::OnShowWindow(BOOL) { return S_OK; }
HRESULT BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// The view window may already be gone while the browser still asks (during its own close).
HRESULT BrowserSite::GetWindow(HWND* result) {
    if (!IsWindow(window)) return S_FALSE;
    *result = window;
    return S_OK;
}
HRESULT BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// S_OK permits activation in place; S_FALSE would refuse it.
HRESULT BrowserSite::CanInPlaceActivate() { return S_OK; }
HRESULT BrowserSite::OnInPlaceActivate() { return S_OK; }
HRESULT BrowserSite::OnUIActivate() { return S_OK; }

// The browser fills the whole client area of the view window, which is its own frame: no
// document window, no menus, no accelerators.
HRESULT BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                      RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame pointer is this same object, so it needs its own reference, which the browser
    // releases later.
    AddRef();
    *document = nullptr;
    // Position and clip are both the full client area, so nothing is cut off: a 640 x 480 view
    // gives 0, 0, 640, 480 twice.
    GetClientRect(window, position);
    GetClientRect(window, clip);
    info->cb = sizeof(OLEINPLACEFRAMEINFO);  // 32 bytes in a 64-bit process
    info->fMDIApp = FALSE;
    info->hwndFrame = window;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}
HRESULT BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::OnInPlaceDeactivate() { return S_OK; }
HRESULT BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
// Accepted without moving anything: the rectangle follows the view window alone.
HRESULT BrowserSite::OnPosRectChange(const RECT*) { return S_OK; }

HRESULT BrowserSite::GetBorder(RECT*) { return E_NOTIMPL; }
HRESULT BrowserSite::RequestBorderSpace(const BORDERWIDTHS*) { return E_NOTIMPL; }
HRESULT BrowserSite::SetBorderSpace(const BORDERWIDTHS*) { return E_NOTIMPL; }
HRESULT BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }
HRESULT BrowserSite::InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) { return E_NOTIMPL; }
HRESULT BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
HRESULT BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }
HRESULT BrowserSite::TranslateAccelerator(MSG*, WORD) { return S_OK; }

HRESULT BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
    if (ids != nullptr) ids[0] = DISPID_UNKNOWN;  // -1
    return DISP_E_UNKNOWNNAME;
}
// No member id is known, so a control asking for ambient properties gets none.
HRESULT BrowserSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}
