// The system's accessible object of a control, wrapped so that its own name and description are
// ours; everything else, the rows of a list among it, is the system's.
#include "accessible.h"

#include "window.h"

#include <commctrl.h>
#include <oleacc.h>

namespace jr::win {

namespace {

struct AccessibleText {
    const wchar_t* name;
    const wchar_t* description;
    LONG object = OBJID_CLIENT; // the object of the window that is wrapped
    long moreState = 0;         // state bits said beside the system's
    long lessState = 0;         // ... and of the system's, those left unsaid
    long role = 0; // the role where the system's object gives none, or only that of a client
};

// CHILDID_SELF stands for the object itself. Other numbers are its parts, such as the rows of a
// list, and their questions go to the system's object.
bool isSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The caller owns the string handed out and frees it. Null text gives a null string and S_FALSE,
// which tells the client that there is no such property, as opposed to a failure.
HRESULT textOut(const wchar_t* text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = text ? ::SysAllocString(text) : nullptr;
    return !text ? S_FALSE : *out ? S_OK : E_OUTOFMEMORY;
}

class NamedAccessible final : public IAccessible {
  public:
    // Takes over the caller's reference to system without adding one; the destructor gives it
    // back. The struct is copied because a client may keep this object after namedProc has deleted
    // its own copy.
    NamedAccessible(IAccessible* system, const AccessibleText& text)
        : system_(system), text_(text) {}

    // IUnknown: the wrapper is the object's IAccessible; its other interfaces are the system's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        // These three must return the wrapper itself. Handing on the system's pointer here would
        // let the client go round our name and description.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return system_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member no longer exists after the delete.
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        return system_->GetTypeInfoCount(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return system_->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l,
                                            DISPID* d) override {
        return system_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                     EXCEPINFO* e, UINT* a) override {
        return system_->Invoke(d, r, l, f, p, v, e, a);
    }

    // IAccessible: the name and description of the control itself are ours.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return isSelf(child) ? textOut(text_.name, name) : system_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return isSelf(child) ? textOut(text_.description, description)
                             : system_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override {
        return system_->get_accParent(p);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override {
        return system_->get_accChildCount(n);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** d) override {
        return system_->get_accChild(c, d);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* v) override {
        return system_->get_accValue(c, v);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT c, VARIANT* r) override {
        const HRESULT got = system_->get_accRole(c, r);
        if (!r)
            return got;
        const bool none = FAILED(got) || (r->vt == VT_I4 && r->lVal == ROLE_SYSTEM_CLIENT);
        if (none && isSelf(c) && text_.role) {
            r->vt = VT_I4;
            r->lVal = text_.role;
            return S_OK;
        }
        return got;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* s) override {
        const HRESULT got = system_->get_accState(c, s);
        if (SUCCEEDED(got) && s && s->vt == VT_I4 && isSelf(c))
            s->lVal = (s->lVal | text_.moreState) & ~text_.lessState;
        return got;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* h) override {
        return system_->get_accHelp(c, h);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT c, long* t) override {
        return system_->get_accHelpTopic(f, c, t);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* k) override {
        return system_->get_accKeyboardShortcut(c, k);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* c) override { return system_->get_accFocus(c); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* c) override {
        return system_->get_accSelection(c);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* a) override {
        return system_->get_accDefaultAction(c, a);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override {
        return system_->accSelect(f, c);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override {
        return system_->accLocation(x, y, w, h, c);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT s, VARIANT* e) override {
        return system_->accNavigate(d, s, e);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override {
        return system_->accHitTest(x, y, c);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override {
        return system_->accDoDefaultAction(c);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR n) override {
        return system_->put_accName(c, n);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR v) override {
        return system_->put_accValue(c, v);
    }

  private:
    // Gives back the reference that CreateStdAccessibleObject returned and the constructor took
    // over.
    ~NamedAccessible() { system_->Release(); }

    // Starts at one for the creator, which drops it in namedProc once the reply is made.
    LONG refs_ = 1;
    IAccessible* system_;
    AccessibleText text_;
};

// What a screen reader asks of one object of a window, answered with its text.
class NamedWindow final : public ControlHook {
  public:
    explicit NamedWindow(const AccessibleText& text) : text_(text) {}

  private:
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_GETOBJECT && static_cast<LONG>(lp) == text_.object) {
            IAccessible* system = nullptr;
            if (SUCCEEDED(::CreateStdAccessibleObject(hwnd(), text_.object, __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(&system)))) {
                auto* named = new NamedAccessible(system, text_);
                const LRESULT result = ::LresultFromObject(__uuidof(IAccessible), wp, named);
                named->Release();
                return result;
            }
        }
        return byDefault(msg, wp, lp);
    }
    void destroyed() override { delete this; }

    const AccessibleText text_;
};

// One hook for each object of a window that is wrapped.
void wrap(HWND window, const AccessibleText& text) {
    auto* named = new NamedWindow(text);
    if (!named->hook(window))
        delete named;
}

} // namespace

void nameForAccessibility(HWND control, const wchar_t* name, const wchar_t* description) {
    AccessibleText text{name, description};
    // Some systems' objects know a control only as a client area, and leave out that a list
    // takes several rows: the control's class says both.
    wchar_t cls[16] = {};
    ::GetClassNameW(control, cls, 16);
    const struct {
        const wchar_t* cls;
        long role;
    } roles[] = {{L"ListBox", ROLE_SYSTEM_LIST},
                 {L"ComboBox", ROLE_SYSTEM_COMBOBOX},
                 {L"Edit", ROLE_SYSTEM_TEXT},
                 {L"Button", ROLE_SYSTEM_PUSHBUTTON},
                 {L"TSpinButton", ROLE_SYSTEM_PUSHBUTTON}};
    for (const auto& r : roles)
        if (::lstrcmpiW(cls, r.cls) == 0)
            text.role = r.role;
    // A limit field's arrow, as a spin control's: the focus stays in the field.
    if (::lstrcmpiW(cls, L"TSpinButton") == 0)
        text.lessState = STATE_SYSTEM_FOCUSABLE;
    if (text.role == ROLE_SYSTEM_LIST &&
        (::GetWindowLongW(control, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)))
        text.moreState = STATE_SYSTEM_MULTISELECTABLE | STATE_SYSTEM_EXTSELECTABLE;
    wrap(control, text);
}

void frameForAccessibility(HWND window, const wchar_t* caption) {
    AccessibleText text{caption, nullptr};
    text.object = OBJID_WINDOW;
    text.role = ROLE_SYSTEM_WINDOW;
    wrap(window, text);
}

} // namespace jr::win
