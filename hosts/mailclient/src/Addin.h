#pragma once
// Add-ins as the mail client loads them: every entry under
// HKCU\Software\Microsoft\Office\Outlook\Addins\<ProgID> whose LoadBehavior has bit 1 is loaded
// at start: the ProgID's class, its in-process server (LoadLibraryW of the registered path),
// DllGetClassObject, the object, OnConnection. The ribbon XML of a kind of window is asked for
// once, when the first window of that kind appears; its callbacks are called by name.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <win/gdi.h>

#include "Engine.h"

namespace mailclient {

// A control of a ribbon XML with the callbacks and attributes the client uses.
struct RibbonControl {
  std::u16string strId;
  std::u16string strLabel;
  std::u16string strGetVisible;  // callback name, or empty
  std::u16string strOnAction;
  std::u16string strImage;   // image name for the loadImage callback
  bool bVisible = true;      // the static "visible" attribute
  std::string strKind;       // the element: "button", "splitButton", "menu", "group", ...
  std::u16string strParent;  // the id of the control it stands in; empty for a tab's group
};

struct RibbonDefinition {
  std::u16string strXml;
  std::u16string strOnLoad;
  std::u16string strLoadImage;
  std::vector<RibbonControl> vecControls;
  bool bParsed = false;
};

// What a window's ribbon shows for one control.
struct RibbonState {
  std::u16string strAddin;
  RibbonControl control;
  bool bVisible = true;
  bool bImage = false;      // the loadImage callback gave a picture
  jvxwin::ImagePng pImage;  // its pixels, when it is a bitmap
  HRESULT hrVisible = S_OK;
};

struct LoadedAddin {
  std::u16string strProgId;
  HMODULE hModule = nullptr;
  CComPtr<IUnknown> spObject;
  CComPtr<IDispatch> spDispatch;  // for the ribbon callbacks
  CComPtr<_IDTExtensibility2> spExtensibility;
  CComPtr<IRibbonExtensibility> spRibbon;
  std::map<std::u16string, RibbonDefinition> mapRibbons;  // by ribbon id
  CComPtr<IDispatch> spRibbonUI;
  int nInvalidations = 0;
};

class CAddinHost {
 public:
  explicit CAddinHost(CCore* pCore) : m_pCore(pCore) {}
  ~CAddinHost();

  // Loads every registered add-in and connects it; failures are reported and skipped.
  void LoadAll(std::ostream* pOut);
  // OnStartupComplete of every add-in.
  void StartupComplete();
  // OnBeginShutdown and OnDisconnection, then the objects are released (modules stay loaded,
  // as their process-wide objects may still hold ours).
  void Shutdown();

  // Asks every add-in for the ribbon of that id once (then its onLoad callback).
  void EnsureRibbon(const char16_t* szRibbonId);
  // The controls of the ribbon of a window (an _Explorer or an _Inspector) as they show now.
  std::vector<RibbonState> Show(IDispatch* pWindow, const char16_t* szRibbonId);
  // Clicks a control of a window's ribbon; E_INVALIDARG for an unknown control, E_ACCESSDENIED
  // for one that is hidden, itself or in a container.
  HRESULT Click(IDispatch* pWindow, const char16_t* szRibbonId, const std::u16string& strId);

  std::vector<std::unique_ptr<LoadedAddin>>& Addins() { return m_vecAddins; }

 private:
  bool Load(const std::u16string& strProgId, std::ostream* pOut);
  // Whether a control shows: its static attribute, or its callback's answer. False when the
  // question cannot be put.
  bool AskVisible(LoadedAddin& a,
                  const RibbonControl& c,
                  IDispatch* pWindow,
                  bool* pbVisible,
                  HRESULT* phr);
  // Calls a control's callback with the control and its window; *pbMade false when the control
  // object cannot be made.
  HRESULT CallControl(LoadedAddin& a,
                      const std::u16string& strCallback,
                      const RibbonControl& c,
                      IDispatch* pWindow,
                      CComVariant* pResult,
                      bool* pbMade);
  // The first of the control and its containers that is hidden; null when all show.
  const RibbonControl* HiddenInChain(LoadedAddin& a,
                                     const RibbonDefinition& def,
                                     const RibbonControl& c,
                                     IDispatch* pWindow);
  CCore* m_pCore;
  std::vector<std::unique_ptr<LoadedAddin>> m_vecAddins;
};

}  // namespace mailclient
