#pragma once
// The mail client's add-in interfaces: the extensibility interface every COM add-in implements,
// and the ribbon (the add-in's ribbon XML, the ribbon object it is handed, the control a callback
// is about). Callbacks named in the ribbon XML are called by name through the add-in's IDispatch:
//   onLoad="OnRibbonLoaded"      (IDispatch* ribbon)
//   getVisible="OnGetVisible"    (IDispatch* control, [out, retval] VARIANT_BOOL* visible)
//   loadImage="OnLoadImage"      (BSTR image name, [out, retval] IDispatch** picture)
//   onAction="OnDefaultAction"   (IDispatch* control)

#include <win/com.h>

JVX_DECLARE_IID(_IDTExtensibility2, "6a7b0300-4f4c-4b00-8000-000000000001");
JVX_DECLARE_IID(IRibbonExtensibility, "6a7b0300-4f4c-4b00-8000-000000000002");
JVX_DECLARE_IID(IRibbonControl, "6a7b0300-4f4c-4b00-8000-000000000003");
JVX_DECLARE_IID(IRibbonUI, "6a7b0300-4f4c-4b00-8000-000000000004");

enum ext_ConnectMode : LONG {
  ext_cm_AfterStartup = 0,
  ext_cm_Startup = 1,
  ext_cm_External = 2,
  ext_cm_CommandLine = 3,
};

enum ext_DisconnectMode : LONG {
  ext_dm_HostShutdown = 0,
  ext_dm_UserClosed = 1,
};

struct _IDTExtensibility2 : IDispatch {
  // Application: the client's _Application; AddInInst: the add-in's entry (may be null here).
  STDMETHOD(OnConnection)
  (IDispatch* Application,
   ext_ConnectMode ConnectMode,
   IDispatch* AddInInst,
   SAFEARRAY** custom) PURE;
  STDMETHOD(OnDisconnection)(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) PURE;
  STDMETHOD(OnAddInsUpdate)(SAFEARRAY** custom) PURE;
  STDMETHOD(OnStartupComplete)(SAFEARRAY** custom) PURE;
  STDMETHOD(OnBeginShutdown)(SAFEARRAY** custom) PURE;

 protected:
  ~_IDTExtensibility2() = default;
};

// Ribbon ids the client asks for.
inline constexpr const char16_t* kRibbonIdExplorer = u"Microsoft.Outlook.Explorer";
inline constexpr const char16_t* kRibbonIdAppointment = u"Microsoft.Outlook.Appointment";
inline constexpr const char16_t* kRibbonIdMailRead = u"Microsoft.Outlook.Mail.Read";

struct IRibbonExtensibility : IDispatch {
  // An empty (or null) XML means: no custom ribbon for that kind of window.
  STDMETHOD(GetCustomUI)(BSTR RibbonID, BSTR* RibbonXml) PURE;

 protected:
  ~IRibbonExtensibility() = default;
};

struct IRibbonControl : IDispatch {
  STDMETHOD(get_Id)(BSTR* Id) PURE;
  // The window the control belongs to: the _Explorer or the _Inspector.
  STDMETHOD(get_Context)(IDispatch** Context) PURE;
  STDMETHOD(get_Tag)(BSTR* Tag) PURE;

 protected:
  ~IRibbonControl() = default;
};

struct IRibbonUI : IDispatch {
  // Every callback of every control is asked again the next time the ribbon shows.
  STDMETHOD(Invalidate)() PURE;
  STDMETHOD(InvalidateControl)(BSTR ControlID) PURE;

 protected:
  ~IRibbonUI() = default;
};
