#pragma once
// Basic types of the window library: its string, the notification and event records, delegates
// and event sources.

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jvxdui_export.h"

#ifndef JVX_DUI_TCHAR
#define JVX_DUI_TCHAR
typedef WCHAR TCHAR;
typedef const WCHAR* LPCTSTR;
typedef WCHAR* LPTSTR;
#endif
#ifndef _T
#define _T(x) u##x
#endif

// Rich-edit event mask bits.
#ifndef ENM_CHANGE
#define ENM_CHANGE 0x00000001
#endif

// A rich edit's character format; the library's rich edit honours the background colour.
#ifndef CFM_BACKCOLOR
#define CFM_BACKCOLOR 0x04000000
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR
struct CHARFORMAT2W {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  DWORD crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[32];
  WORD wWeight;
  SHORT sSpacing;
  DWORD crBackColor;
  DWORD lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bUnderlineColor;
};
typedef CHARFORMAT2W CHARFORMAT2;
#endif

// Text styles of labels and the text measure (DrawText flags, standard values).
#ifndef DT_LEFT
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_NOCLIP 0x00000100u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_END_ELLIPSIS 0x00008000u
#endif

#ifndef WM_LBUTTONDBLCLK
#define WM_LBUTTONDBLCLK 0x0203
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#define ICON_BIG 1
#endif
#ifndef MA_NOACTIVATE
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
#endif
#ifndef VK_LEFT
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#endif
#ifndef VK_PRIOR
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#endif

namespace DuiLib {

// The library's string: UTF-16 text; a null pointer given to it is the empty string.
class JVXDUI_API CDuiString {
 public:
  CDuiString() = default;
  CDuiString(LPCTSTR psz, int nLength = -1);
  CDuiString(std::u16string_view s) : m_str(s) {}
  CDuiString(const std::u16string& s) : m_str(s) {}
  CDuiString(TCHAR ch) : m_str(1, ch) {}

  bool IsEmpty() const { return m_str.empty(); }
  int GetLength() const { return static_cast<int>(m_str.size()); }
  LPCTSTR GetData() const { return m_str.c_str(); }
  operator LPCTSTR() const { return m_str.c_str(); }
  const std::u16string& str() const { return m_str; }
  void Empty() { m_str.clear(); }
  TCHAR GetAt(int n) const { return m_str[static_cast<size_t>(n)]; }
  TCHAR operator[](int n) const { return GetAt(n); }
  void SetAt(int n, TCHAR ch) { m_str[static_cast<size_t>(n)] = ch; }
  void Assign(LPCTSTR psz, int nLength = -1);
  void Append(LPCTSTR psz);

  CDuiString& operator=(LPCTSTR psz);
  CDuiString& operator+=(const CDuiString& s);
  CDuiString& operator+=(LPCTSTR psz);
  CDuiString& operator+=(TCHAR ch);
  CDuiString operator+(const CDuiString& s) const;
  CDuiString operator+(LPCTSTR psz) const;
  bool operator==(const CDuiString& s) const { return m_str == s.m_str; }
  bool operator!=(const CDuiString& s) const { return m_str != s.m_str; }
  bool operator==(LPCTSTR psz) const;
  bool operator!=(LPCTSTR psz) const { return !(*this == psz); }
  bool operator<(const CDuiString& s) const { return m_str < s.m_str; }

  // Ordinal by code unit; CompareNoCase folds ASCII letters only.
  int Compare(LPCTSTR psz) const;
  int CompareNoCase(LPCTSTR psz) const;
  CDuiString& MakeUpper();
  CDuiString& MakeLower();
  CDuiString Left(int n) const;
  CDuiString Mid(int nPos, int nLength = -1) const;
  CDuiString Right(int n) const;
  int Find(TCHAR ch, int nPos = 0) const;
  int Find(LPCTSTR psz, int nPos = 0) const;
  int ReverseFind(TCHAR ch) const;
  int Replace(LPCTSTR pstrFrom, LPCTSTR pstrTo);
  // printf-style: %s (a UTF-16 text), %d %i %u %x %X (int-sized), %ld %lu %lld %llu (wider), %c,
  // %%, with flags, width and precision. Returns the length.
  int Format(LPCTSTR pstrFormat, ...);
  int SmallFormat(LPCTSTR pstrFormat, ...);

 private:
  std::u16string m_str;
};

inline CDuiString operator+(LPCTSTR psz, const CDuiString& s) {
  return CDuiString(psz) + s;
}

// Text as UTF-8 and back (the test and dump helpers speak UTF-8).
JVXDUI_API std::string ToUtf8(std::u16string_view s);
JVXDUI_API CDuiString FromUtf8(std::string_view s);

class CControlUI;

// Notification of a control to the window (and first to the control's own event source).
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Input events a control receives.
enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Control flags (GetControlFlags).
#define UIFLAG_TABSTOP 0x00000001u
#define UIFLAG_SETCURSOR 0x00000002u
#define UIFLAG_WANTRETURN 0x00000004u

// FindControl flags.
#define UIFIND_ALL 0x00000000u
#define UIFIND_VISIBLE 0x00000001u
#define UIFIND_ENABLED 0x00000002u
#define UIFIND_HITTEST 0x00000004u
#define UIFIND_TOP_FIRST 0x00000008u
#define UIFIND_ME_FIRST 0x80000000u

// Notification type names.
#define DUI_MSGTYPE_CLICK (_T("click"))
#define DUI_MSGTYPE_SELECTCHANGED (_T("selectchanged"))
#define DUI_MSGTYPE_TEXTCHANGED (_T("textchanged"))
#define DUI_MSGTYPE_LINK (_T("link"))
#define DUI_MSGTYPE_VALUECHANGED (_T("valuechanged"))
#define DUI_MSGTYPE_PREDROPDOWN (_T("cmb_before_dropdown"))
#define DUI_MSGTYPE_DROPDOWN (_T("dropdown"))
#define DUI_MSGTYPE_DROPDOWNCLOSED (_T("cmb_dropdown_closed"))
#define DUI_MSGTYPE_ITEMSELECT (_T("itemselect"))
#define DUI_MSGTYPE_ITEMCLICK (_T("itemclick"))
#define DUI_MSGTYPE_ITEMACTIVATE (_T("itemactivate"))
#define DUI_MSGTYPE_SETFOCUS (_T("setfocus"))
#define DUI_MSGTYPE_KILLFOCUS (_T("killfocus"))
#define DUI_MSGTYPE_WINDOWINIT (_T("windowinit"))
#define DUI_MSGTYPE_QUERYACCNAME (_T("query_acc_name"))
#define DUI_MSGTYPE_DIALOGIDOK (_T("dialogidok"))
#define DUI_MSGTYPE_DIALOGIDCANCEL (_T("dialogidcancel"))
#define DUI_MSGTYPE_EDITSTART (_T("win_edit_start"))
#define DUI_MSGTYPE_EDITEND (_T("win_edit_end"))
#define DUI_MSGTYPE_RETURN (_T("return"))
#define DUI_MSGTYPE_SCROLL (_T("scroll"))
#define DUI_MSGTYPE_TIMER (_T("timer"))

// A callable bound to an object (or a free function) that takes the record of an event source:
// a TNotifyUI* for notify sources, a TEventUI* for event sources, the control for size sources.
class JVXDUI_API CDelegateBase {
 public:
  CDelegateBase(void* pObject, const void* pKey) : m_pObject(pObject), m_pKey(pKey) {}
  virtual ~CDelegateBase() = default;
  bool Equals(const CDelegateBase& rhs) const {
    return m_pObject == rhs.m_pObject && m_pKey == rhs.m_pKey && SameFn(rhs);
  }
  bool operator()(void* param) { return Invoke(param); }
  virtual CDelegateBase* Copy() const = 0;

 protected:
  virtual bool Invoke(void* param) = 0;
  virtual bool SameFn(const CDelegateBase& rhs) const = 0;
  void* GetObject() const { return m_pObject; }

 private:
  void* m_pObject;
  const void* m_pKey;
};

template <class O, class T = void>
class CDelegate : public CDelegateBase {
 public:
  using Fn = bool (O::*)(T*);
  CDelegate(O* pObj, Fn pFn) : CDelegateBase(pObj, &kKey), m_pFn(pFn) {}
  CDelegateBase* Copy() const override { return new CDelegate(*this); }

 protected:
  bool Invoke(void* param) override {
    return (static_cast<O*>(GetObject())->*m_pFn)(static_cast<T*>(param));
  }
  bool SameFn(const CDelegateBase& rhs) const override {
    auto* p = dynamic_cast<const CDelegate*>(&rhs);
    return p && p->m_pFn == m_pFn;
  }

 private:
  static inline const char kKey = 0;
  Fn m_pFn;
};

template <class T>
class CDelegateStatic : public CDelegateBase {
 public:
  using Fn = bool (*)(T*);
  explicit CDelegateStatic(Fn pFn) : CDelegateBase(nullptr, &kKey), m_pFn(pFn) {}
  CDelegateBase* Copy() const override { return new CDelegateStatic(*this); }

 protected:
  bool Invoke(void* param) override { return m_pFn(static_cast<T*>(param)); }
  bool SameFn(const CDelegateBase& rhs) const override {
    auto* p = dynamic_cast<const CDelegateStatic*>(&rhs);
    return p && p->m_pFn == m_pFn;
  }

 private:
  static inline const char kKey = 0;
  Fn m_pFn;
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* pObject, bool (O::*pFn)(T*)) {
  return CDelegate<O, T>(pObject, pFn);
}
template <class T>
CDelegateStatic<T> MakeDelegate(bool (*pFn)(T*)) {
  return CDelegateStatic<T>(pFn);
}

// A list of delegates. Raising it calls them in the order they were added; a delegate that
// answers false stops the rest and the source answers false. For notify sources, a delegate that
// blanks the record's sender (the sender may be on its way out) also stops the rest.
class JVXDUI_API CEventSource {
 public:
  CEventSource() = default;
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  explicit operator bool() const { return !m_vec.empty(); }
  void operator+=(const CDelegateBase& d);
  void operator-=(const CDelegateBase& d);
  bool operator()(void* param);
  bool operator()(TNotifyUI* pMsg);
  int GetCount() const { return static_cast<int>(m_vec.size()); }

 private:
  bool Raise(void* param, TNotifyUI* pMsg);
  std::vector<std::unique_ptr<CDelegateBase>> m_vec;
  std::vector<std::unique_ptr<CDelegateBase>> m_vecRemoved;  // removed while raising
  int m_nRaising = 0;
};

}  // namespace DuiLib
