#pragma once
// The desktop shell's automation objects and item identifier lists. The desktop shell is the
// program "explorer.exe" of the stand-in desktop: it owns the top-level window of class
// "Shell_TrayWnd" and does what the objects here are asked, in its own process, as the shell's
// user. The objects are proxies: CoCreateInstance(CLSID_ShellWindows) gives one only while that
// window exists, and each call travels to the shell as a WM_COPYDATA.
//
// The chain to the shell's IShellDispatch2: IShellWindows::FindWindowSW(SWC_DESKTOP,
// SWFO_NEEDDISPATCH) -> IServiceProvider::QueryService(SID_STopLevelBrowser) -> IShellBrowser::
// QueryActiveShellView -> IShellView::GetItemObject(SVGIO_BACKGROUND) as IShellFolderViewDual ->
// get_Application. Only the members used on that road exist.
//
// The prefix setting "shellDesktopView" (default true) set to false plays a shell that shows no
// desktop view: FindWindowSW finds no desktop, so the automation object cannot be had, while the
// taskbar window (and the token of its process) is there.

#include <win/com.h>
#include <win/oleauto.h>
#include <win/types.h>

// ShellWindows window classes and FindWindowSW options.
#define SWC_EXPLORER 0x0
#define SWC_BROWSER 0x1
#define SWC_DESKTOP 0x8
#define SWFO_NEEDDISPATCH 0x1
// IShellView::GetItemObject: the view's background object.
#define SVGIO_BACKGROUND 0x0

JVX_DEFINE_GUID(CLSID_ShellWindows, "9BA05972-F6A8-11CF-A442-00A0C90A8F39");
JVX_DEFINE_GUID(SID_STopLevelBrowser, "4C96BE40-915C-11CF-99D3-00AA004AE837");

JVX_DECLARE_IID(IServiceProvider, "6D5140C1-7436-11CE-8034-00AA006009FA");
JVX_DECLARE_IID(IShellWindows, "85CB6900-4D95-11CF-960C-0080C7F4EE85");
JVX_DECLARE_IID(IShellBrowser, "000214E2-0000-0000-C000-000000000046");
JVX_DECLARE_IID(IShellView, "000214E3-0000-0000-C000-000000000046");
JVX_DECLARE_IID(IShellFolderViewDual, "E7A1AF80-4D96-11CF-960C-0080C7F4EE85");
JVX_DECLARE_IID(IShellDispatch, "D8F015C0-C278-11CE-A49E-444553540000");
JVX_DECLARE_IID(IShellDispatch2, "A4C6892C-3BA9-11D2-9DEA-00C04FB16162");

struct IServiceProvider : IUnknown {
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) PURE;

 protected:
  ~IServiceProvider() = default;
};

struct IShellView;

struct IShellWindows : IDispatch {
  // S_FALSE (and no dispatch) when no such window exists; *phwnd is the window's handle in the
  // 32 bits a long holds.
  STDMETHOD(FindWindowSW)
  (VARIANT* pvarLoc,
   VARIANT* pvarLocRoot,
   int swClass,
   LONG* phwnd,
   int swfwOptions,
   IDispatch** ppdispOut) PURE;

 protected:
  ~IShellWindows() = default;
};

struct IShellBrowser : IUnknown {
  STDMETHOD(QueryActiveShellView)(IShellView** ppshv) PURE;

 protected:
  ~IShellBrowser() = default;
};

struct IShellView : IUnknown {
  STDMETHOD(GetItemObject)(UINT uItem, REFIID riid, void** ppv) PURE;

 protected:
  ~IShellView() = default;
};

struct IShellFolderViewDual : IDispatch {
  STDMETHOD(get_Application)(IDispatch** ppid) PURE;

 protected:
  ~IShellFolderViewDual() = default;
};

struct IShellDispatch : IDispatch {
  // Opens a folder window on the path (a text variant).
  STDMETHOD(Explore)(VARIANT vDir) PURE;

 protected:
  ~IShellDispatch() = default;
};

struct IShellDispatch2 : IShellDispatch {
  // ShellExecuteW in the shell's process. Arguments, folder and operation are text variants
  // (empty or missing: none), vShow a number (missing: SW_SHOWNORMAL).
  STDMETHOD(ShellExecute)
  (BSTR File, VARIANT vArgs, VARIANT vDir, VARIANT vOperation, VARIANT vShow) PURE;

 protected:
  ~IShellDispatch2() = default;
};

// Item identifier lists. The stand-in's list holds one item: the parse name it was made from.
struct SHITEMID {
  USHORT cb;  // the item's size with this field; 0 ends the list
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef ITEMIDLIST* PIDLIST_RELATIVE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef const PCUITEMID_CHILD* PCUITEMID_CHILD_ARRAY;
typedef ULONG SFGAOF;
struct IBindCtx;

extern "C" {

// An absolute path of an existing file or folder, or a URL, as an item identifier list (freed
// with ILFree). A relative path gives E_INVALIDARG, a missing item the file-not-found error.
JVXWIN_API HRESULT WINAPI SHParseDisplayName(LPCWSTR pszName,
                                             IBindCtx* pbc,
                                             PIDLIST_ABSOLUTE* ppidl,
                                             SFGAOF sfgaoIn,
                                             SFGAOF* psfgaoOut);
// Shows the folder that holds the item with the item selected (cidl 0: pidlFolder is the item;
// selecting children of a folder is not offered). The desktop shell does it when it runs, else
// this process does; either way it is recorded in run/shell.log with the verb "select" and the
// item's folder as the directory.
JVXWIN_API HRESULT WINAPI SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE pidlFolder,
                                                     UINT cidl,
                                                     PCUITEMID_CHILD_ARRAY apidl,
                                                     DWORD dwFlags);
JVXWIN_API void WINAPI ILFree(PIDLIST_RELATIVE pidl);

}  // extern "C"
