#pragma once
// Small helpers of the settings window's display code: binding named controls, setting texts
// from the string table, and the link markup of the window library.

#include <UIlib.h>

#include <initializer_list>

#include "common/ResourceLoader.h"
#include "jvxkit/JvxString.h"

namespace settingwnd {

typedef Jvx::CStringT<char16_t> W;

// Reports a control the layout lacks (or has with another class) to the debugger output, in the
// library's log-package mode only.
void ReportAttachFailure(LPCTSTR pstrName);

// Binds a named control whose class the window relies on. A control of another class is never
// stored: a layout with a wrong class must not make the window call into the wrong object.
template <class T>
void AttachControl(DuiLib::CPaintManagerUI* pManager, T*& pMember, LPCTSTR pstrName) {
  DuiLib::CControlUI* pFound = pManager ? pManager->FindControl(pstrName) : nullptr;
  pMember = dynamic_cast<T*>(pFound);
  if (!pMember && DuiLib::CUIlibApp::IsLogPackage()) {
    ReportAttachFailure(pstrName);
  }
}

// Binds a named control without reporting a miss.
template <class T>
void FindControlAs(DuiLib::CPaintManagerUI* pManager, T*& pMember, LPCTSTR pstrName) {
  pMember = dynamic_cast<T*>(pManager ? pManager->FindControl(pstrName) : nullptr);
}

inline void SetTextOf(DuiLib::CControlUI* p, UINT nId) {
  if (p) {
    p->SetText(LoadResStringEx(nId).c_str());
  }
}
inline void SetToolTipOf(DuiLib::CControlUI* p, UINT nId) {
  if (p) {
    p->SetToolTip(LoadResStringEx(nId).c_str());
  }
}
inline void SetPaddingOf(DuiLib::CControlUI* p, RECT rc) {
  if (p) {
    p->SetPadding(rc);
  }
}
inline void SetVisibleOf(DuiLib::CControlUI* p, bool bVisible) {
  if (p) {
    p->SetVisible(bVisible);
  }
}
inline bool IsVisibleOf(const DuiLib::CControlUI* p) {
  return p && p->IsVisible();
}
inline bool Checked(const DuiLib::CCheckBoxUI* p) {
  return p && p->GetCheck();
}
// A passcode of digits only is the plain kind the tips speak of.
inline bool HasNonDigit(const W& strText) {
  for (size_t i = 0; i < strText.length(); ++i) {
    if (strText[i] < u'0' || strText[i] > u'9') {
      return true;
    }
  }
  return false;
}
inline int CountVisible(std::initializer_list<DuiLib::CControlUI*> list) {
  int n = 0;
  for (DuiLib::CControlUI* p : list) {
    n += IsVisibleOf(p) ? 1 : 0;
  }
  return n;
}
void SetAccName(DuiLib::CControlUI* p, const W& strName);
void SetAccPrefix(DuiLib::CControlUI* p, const W& strPrefix);
void SetAccSuffix(DuiLib::CControlUI* p, const W& strSuffix);
// Enables or disables Continue, with the pale look of a disabled one.
void EnableContinue(DuiLib::CControlUI* pContinue, bool bEnable);
// The text without the library's markup (every "{...}" without braces inside).
W WithoutMarkup(const W& strText);

// The part of a text before the first occurrence of a marker (the whole text without one).
W TextBefore(const W& strText, const char16_t* szMarker);
// "{f 1}{a url}{c #0C63CE}text{/c}{/a}{/f}" (coloured) or "{f 1}{a url}text{/a}{/f}".
W LinkText(const W& strUrl, const W& strText, bool bColoured);
// The characters a passcode may hold; the plus sign and the semicolon need capability 24.
W PasscodeValidChars(bool bCapability24);
// The sum of padding and fixed height of a container's visible, non-floating children; a first
// child, when given, counts with that height instead.
int SumChildHeights(DuiLib::CContainerUI* pContainer, int nFirstChildHeight = -1);

// A length in the window's pixels (as the getters and text measures give it) in the logical units
// the setters take; rounded up, so that laid out again it covers those pixels.
int ToLayoutUnits(const DuiLib::CPaintManagerUI* pManager, int nPixels);
// The same, rounded down, so that laid out again it stays inside those pixels (a width that must
// not pass its row's edge).
int ToLayoutUnitsWithin(const DuiLib::CPaintManagerUI* pManager, int nPixels);
// A logical length in the window's pixels.
inline int ToPixels(const DuiLib::CPaintManagerUI* pManager, int nLogical) {
  return pManager ? pManager->ScaleForDpi(nLogical) : nLogical;
}

// The minutes of the admit-time combos' items: automatic and manual admission (-1: none).
inline constexpr int kAutoAdmitMinutes[] = {-1, 5, 10, 15};
inline constexpr int kManualAdmitMinutes[] = {-1, 0, 5, 10, 15};

// Empties a combo whose items each own a record of TRecord in their tag.
template <class TRecord>
void ClearComboRecords(DuiLib::CComboUI* pCombo) {
  if (!pCombo) {
    return;
  }
  for (int i = 0; i < pCombo->GetCount(); ++i) {
    DuiLib::CControlUI* pItem = pCombo->GetItemAt(i);
    delete reinterpret_cast<TRecord*>(pItem->GetTag());
    pItem->SetTag(0);
  }
  pCombo->RemoveAll();
}

}  // namespace settingwnd
