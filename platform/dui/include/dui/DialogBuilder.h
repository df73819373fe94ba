#pragma once
// Builds a control tree from a layout: XML text, or a resource of the resource module (type
// "xml"/"XML", compared ignoring case) by id or name, or a file under the resource path.
//
// The layout's root is a "Window" element whose attributes describe the window (size, mininfo,
// maxinfo, caption, sizebox, roundcorner ...) and whose "Font", "Default" and "Image" children
// fill the paint manager; its one control element is the tree's root. Each element names a
// control class ("VerticalLayout", "Button" ...); a class the library does not know goes to the
// callback's CreateControl, then to the registered plug-in controls; an element nobody knows is
// skipped with its children (and named in the builder's error). A layout without a Window element
// may be a bare control element (layouts of parts of windows, rows, chips).

#include <dui/PaintManager.h>

namespace DuiLib {

class JVXDUI_API IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
  virtual CControlUI* CreateControlEx(LPCTSTR pstrClass, CPaintManagerUI* pManager) {
    (void)pManager;
    return CreateControl(pstrClass);
  }
};

// A string or a numeric resource id, as the library's interfaces take layouts.
class JVXDUI_API STRINGorID {
 public:
  STRINGorID(LPCTSTR lpString) : m_lpstr(lpString) {}
  STRINGorID(UINT nID) : m_lpstr(reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(nID & 0xFFFF))) {}
  LPCTSTR m_lpstr;
};

class JVXDUI_API CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();

  // xml: layout text (it starts with '<'), a resource id (with type), or a file name.
  // The root, initialised with pManager (when given) and added to pParent (when given); null when
  // the layout cannot be read or has no control.
  CControlUI* Create(STRINGorID xml,
                     STRINGorID type = STRINGorID(static_cast<LPCTSTR>(nullptr)),
                     IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr,
                     HINSTANCE hInstance = nullptr);
  // Builds again from the layout read by the last Create.
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);

  // Why the last Create failed or what it skipped ("" when all went well).
  CDuiString GetLastErrorMessage() const { return m_sError; }
  void GetLastErrorMessage(LPTSTR pstrMessage, SIZE_T cchMax) const;
  void GetLastErrorLocation(LPTSTR pstrSource, SIZE_T cchMax) const;

  // The layout text of a resource (UTF-8 with or without BOM, or UTF-16 with BOM), or empty.
  static std::string LoadResourceText(HINSTANCE hInstance, LPCTSTR pstrId, LPCTSTR pstrType);

 private:
  CControlUI* Build(IDialogBuilderCallback* pCallback,
                    CPaintManagerUI* pManager,
                    CControlUI* pParent);
  std::string m_strXml;
  CDuiString m_sError;
  CDuiString m_sLocation;
};

}  // namespace DuiLib
