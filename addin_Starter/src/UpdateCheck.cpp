#include "UpdateCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <win/debug.h>
#include <win/folders.h>
#include <win/gdiplus.h>
#include <win/kernel.h>
#include <win/nls.h>
#include <win/shell.h>
#include <win/utf.h>
#include <windows.h>

#include "LauncherRun.h"
#include "LauncherVersion.h"
#include "common/AtomicFile.h"
#include "common/AutoFunTrace.h"
#include "common/CheckedCopy.h"
#include "common/FileSignatureOpen.h"
#include "common/PathApi.h"
#include "common/ProcessIdentity.h"
#include "common/ProductIds.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"

extern WTL::CAppModule _Module;

namespace {

constexpr char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
constexpr char16_t kAutoUpdate[] = u"autoUpdate";

// What both jobs set up around their loop: GDI+, the loop registered with the module, and the
// window object; torn down in the reverse order.
class CCheckJob {
 public:
  explicit CCheckJob(int nMode) : m_window(nMode) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
    _Module.AddMessageLoop(&m_loop);
  }
  ~CCheckJob() {
    _Module.RemoveMessageLoop();
    if (m_hEvent) {
      CloseHandle(m_hEvent);
    }
    if (m_window.GetHWND()) {
      DestroyWindow(m_window.GetHWND());
    }
    // The window's destruction posts a quit of its own after the loop has ended: it is for no
    // loop, and must not end the next job run on this thread.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
  }
  CCheckJob(const CCheckJob&) = delete;
  CCheckJob& operator=(const CCheckJob&) = delete;

  CDuiUpdateConfirm& Window() { return m_window; }
  int RunLoop() { return m_loop.Run(); }
  void HoldEvent(HANDLE h) { m_hEvent = h; }

 private:
  ULONG_PTR m_gdiplusToken = 0;
  WTL::CMessageLoop m_loop;
  CDuiUpdateConfirm m_window;
  HANDLE m_hEvent = nullptr;
};

WString ResText(UINT nId) {
  return LoadResStringEx(nId);
}

void SetControlText(DuiLib::CControlUI* pControl, UINT nId) {
  if (pControl) {
    pControl->SetText(ResText(nId).c_str());
  }
}

// A version as the window shows it: the description's text may be of any length and shape, the
// window shows its start on the sentence's line and an ellipsis past 32 characters.
WString ShownVersion(const WString& strVersion) {
  constexpr int kMaxShown = 32;
  return ShortenWithEllipsis(OnOneLine(strVersion), kMaxShown);
}

// The client height the root's children need: its inset, their fixed heights and the padding
// between them (a child without a height takes what is left); pShown counts as shown.
int NeededClientHeight(DuiLib::CPaintManagerUI& pm, const DuiLib::CControlUI* pShown) {
  auto* pRoot = dynamic_cast<DuiLib::CContainerUI*>(pm.GetRoot());
  if (!pRoot) {
    return 0;
  }
  const RECT rcInset = pRoot->GetInset();
  int nHeight = rcInset.top + rcInset.bottom;
  int nShown = 0;
  for (int i = 0; i < pRoot->GetCount(); ++i) {
    DuiLib::CControlUI* p = pRoot->GetItemAt(i);
    if ((!p->IsVisible() && p != pShown) || p->IsFloat()) {
      continue;
    }
    const RECT rcPad = p->GetPadding();
    nHeight += p->GetFixedHeight() + rcPad.top + rcPad.bottom;
    ++nShown;
  }
  return nHeight + std::max(0, nShown - 1) * pRoot->GetChildPadding();
}

}  // namespace

DWORD ReadAutoUpdateSetting() {
  DWORD dw = 1;
  RegReadDWORD(HKEY_CURRENT_USER, kPluginKey, kAutoUpdate, &dw);
  return dw;
}

DWORD ReadAutoUpdatePolicy() {
  DWORD dw = 1;
  RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, kPluginKey, kAutoUpdate, &dw);
  return dw;
}

WString SystemMsiexecPath() {
  char16_t szSystem[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(szSystem, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    return WString();
  }
  return PathJoin(WString(szSystem), WString(u"msiexec.exe"));
}

int RunOutlookPluginCheckForUpdate(const WString& strCmdLine) {
  CAutoFunTrace trace(u"RunOutlookPluginCheckForUpdate");
  CCheckJob job(0);
  HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, TOVI_CHECK_FOR_UPDATE_EVENT);
  const DWORD dwError = GetLastError();
  if (hEvent && dwError == ERROR_ALREADY_EXISTS) {
    CloseHandle(hEvent);
    CONSOLE_LOG(2) << u"Event already exists";
    PostQuitMessage(0);
  } else {
    if (!hEvent) {
      // Another user's check holds the name: it cannot be ours, so this check goes on.
      CONSOLE_LOG(2) << u"The check's event cannot be created, error " << dwError;
    }
    job.HoldEvent(hEvent);
    UpdateInfo info;
    ReadVersionJson(COutlookPluginUpdateSource(), info);
    const bool bForcedCheck = strCmdLine.Find(u"/CheckForceUpdate", 0) != nullptr;
    if (info.newVersion.IsEmpty()) {
      if (strCmdLine.Find(u"/PromptUpToDate", 0) != nullptr) {
        MessageBoxW(GetActiveWindow(), ResText(5121).c_str(), ResText(608).c_str(), MB_OK);
      }
      PostQuitMessage(0);
    } else if (!bForcedCheck || info.forceUpgrade == 1) {
      if (info.forceUpgrade == 1) {
        job.Window().SetForceUpdate(1);
      }
      job.Window().ShowPrompt();
    } else {
      PostQuitMessage(0);
    }
  }
  return job.RunLoop();
}

int RunLyncPluginCheckForUpdate() {
  CAutoFunTrace trace(u"RunLyncPluginCheckForUpdate");
  CCheckJob job(2);
  const int nElevation = GetElevationType();
  if (nElevation != 2 && nElevation != 3) {
    PostQuitMessage(0);
    return job.RunLoop();
  }
  HANDLE hOther = OpenEventW(EVENT_ALL_ACCESS, FALSE, TOVI_LYNC_CHECK_FOR_UPDATE_EVENT);
  if (hOther) {
    CloseHandle(hOther);
    PostQuitMessage(0);
    return job.RunLoop();
  }
  job.HoldEvent(CreateEventW(nullptr, TRUE, FALSE, TOVI_LYNC_CHECK_FOR_UPDATE_EVENT));
  if (HasUpdate(CLyncPluginUpdateSource())) {
    job.Window().ShowPrompt();
  } else {
    PostQuitMessage(0);
  }
  return job.RunLoop();
}

CDuiUpdateConfirm::CDuiUpdateConfirm(int nMode) : m_nMode(nMode) {}

CDuiUpdateConfirm::~CDuiUpdateConfirm() = default;

BOOL CDuiUpdateConfirm::PreTranslateMessage(MSG* pMsg) {
  (void)pMsg;
  return TRUE;
}

BOOL CDuiUpdateConfirm::OnIdle() {
  return TRUE;
}

const CUpdateSource* CDuiUpdateConfirm::Source() const {
  if (m_nMode == 0) {
    return &m_outlookSource;
  }
  if (m_nMode == 2) {
    return &m_lyncSource;
  }
  return nullptr;
}

void CDuiUpdateConfirm::ShowPrompt() {
  CAutoFunTrace trace(u"CDuiUpdateConfirm::ShowPrompt");
  // The window library reads its skin from the launcher's folder and the resource library.
  DuiLib::CPaintManagerUI::SetInstance(_Module.GetModuleInstance());
  DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath());
  DuiLib::CPaintManagerUI::SetResourceDll(LauncherResourceModule());
  const WString strTitle = ResText(m_nMode == 2 ? 5114 : 608);
  Create(GetActiveWindow(), strTitle.c_str(),
         WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
         WS_EX_WINDOWEDGE, 0, 0, 0, 0);
  CenterWindow();
  ShowWindow(true, true);
}

LRESULT CDuiUpdateConfirm::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    InitWindow();
    return 0;
  }
  if (uMsg == WM_DESTROY) {
    PostQuitMessage(0);
  }
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) {
    return lRes;
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CDuiUpdateConfirm::InitWindow() {
  CAutoFunTrace trace(u"CDuiUpdateConfirm::InitWindow");
  if (m_nMode != 0) {
    m_nMode = 2;
  }
  m_pm.Init(m_hWnd);
  WString strLayout;
  if (const CResourceLoader* pLoader = LauncherResources()) {
    strLayout = pLoader->GetResourceText(602, "XML");
  }
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* pRoot =
      strLayout.IsEmpty()
          ? nullptr
          : builder.Create(strLayout.c_str(), static_cast<LPCTSTR>(nullptr), nullptr, &m_pm);
  if (!pRoot) {
    CONSOLE_LOG(0) << u"Failed to parse XML";
  } else {
    m_pm.AttachDialog(pRoot);
  }
  m_pm.AddNotifier(this);

  const WORD wPrimary = PRIMARYLANGID(GetUserDefaultUILanguage());
  if (wPrimary == LANG_FRENCH || wPrimary == LANG_SPANISH || wPrimary == LANG_RUSSIAN) {
    RECT rc{0, 0, 0, 0};
    GetClientRect(m_hWnd, &rc);
    ResizeClient(static_cast<int>(550 * GetDpi() / 96), rc.bottom - rc.top);
  }

  m_pBtnOk = static_cast<DuiLib::CButtonUI*>(m_pm.FindControl(u"btn_ok"));
  m_pBtnCancel = static_cast<DuiLib::CButtonUI*>(m_pm.FindControl(u"btn_cancel"));
  m_pLbVersionInfo = static_cast<DuiLib::CLabelUI*>(m_pm.FindControl(u"lb_versionInfo"));
  m_pLbForceUpdate = static_cast<DuiLib::CLabelUI*>(m_pm.FindControl(u"lb_forceupdate"));
  m_pLbNewVersionFound = static_cast<DuiLib::CLabelUI*>(m_pm.FindControl(u"lb_newVersionFound"));
  m_pChkNotShowAgain = static_cast<DuiLib::CCheckBoxUI*>(m_pm.FindControl(u"chk_notshowagain"));
  SetControlText(m_pBtnOk, 5236);
  SetControlText(m_pBtnCancel, 5232);
  SetControlText(m_pLbVersionInfo, 5234);
  if (m_pChkNotShowAgain) {
    SetControlText(m_pChkNotShowAgain, 5235);
    m_pChkNotShowAgain->SetCheck(ReadAutoUpdateSetting() == 0, false);
  }
  if (m_pLbNewVersionFound) {
    SetControlText(m_pLbNewVersionFound, 5233);
    const WString strHeadline = ResText(m_nMode == 0 ? 5115 : 5116);
    if (!strHeadline.IsEmpty()) {
      m_pLbNewVersionFound->SetText(strHeadline.c_str());
    }
  }
  if (m_pLbVersionInfo) {
    if (m_nMode == 0) {
      UpdateInfo info;
      ReadVersionJson(m_outlookSource, info);
      m_strOfferedVersion = info.newVersion;
      m_pLbVersionInfo->SetText(ShownVersion(info.newVersion).c_str());
      if (m_nForce) {
        ShowForceUpdateInfo(info);
      }
    } else {
      m_nMode = 2;
      m_strOfferedVersion = GetNewVersion(m_lyncSource);
      m_pLbVersionInfo->SetText(ShownVersion(m_strOfferedVersion).c_str());
    }
  }
  if (m_pLbForceUpdate) {
    m_pLbForceUpdate->SetVisible(m_nForce != 0);
  }
}

void CDuiUpdateConfirm::ShowForceUpdateInfo(UpdateInfo info) {
  CAutoFunTrace trace(u"CDuiUpdateConfirm::ShowForceUpdateInfo");
  for (DuiLib::CControlUI* p : {static_cast<DuiLib::CControlUI*>(m_pLbVersionInfo),
                                static_cast<DuiLib::CControlUI*>(m_pChkNotShowAgain),
                                static_cast<DuiLib::CControlUI*>(m_pLbNewVersionFound)}) {
    if (p) {
      p->SetVisible(false);
    }
  }
  UINT nText = 5453;
  if (ReadAutoUpdatePolicy() != 0) {
    if (m_pBtnCancel) {
      m_pBtnCancel->SetVisible(false);
    }
    SetControlText(m_pBtnOk, 5454);
    if (DuiLib::CControlUI* pPadding = m_pm.FindControl(u"ctrl_padding")) {
      pPadding->SetVisible(false);
    }
    nText = 5452;
  } else {
    if (m_pBtnOk) {
      m_pBtnOk->SetVisible(false);
    }
    SetControlText(m_pBtnCancel, 5455);
  }
  if (!m_pLbForceUpdate) {
    return;
  }
  const WString strMessage =
      FormatResString(nText, "s", IsolateInserted(ShownVersion(info.minVersion)).c_str());
  m_pLbForceUpdate->SetText(strMessage.c_str());
  RECT rcClient{0, 0, 0, 0};
  GetClientRect(m_hWnd, &rcClient);
  const RECT rcPadding = m_pLbForceUpdate->GetPadding();
  const RECT rcText = m_pLbForceUpdate->GetTextPadding();
  // The label's own width: inside its parent's inset as well.
  RECT rcInset{0, 0, 0, 0};
  if (auto* pParent = dynamic_cast<DuiLib::CContainerUI*>(m_pLbForceUpdate->GetParent())) {
    rcInset = pParent->GetInset();
  }
  const int nWidth = (rcClient.right - rcClient.left) - rcInset.left - rcInset.right -
                     rcPadding.left - rcPadding.right - rcText.left - rcText.right;
  if (nWidth > 0) {
    const RECT rcMeasure{0, 0, nWidth, 9999};
    const SIZE sz = DuiLib::CRenderEngine::NewGetTextSize(
        m_pm.GetPaintDC(), &m_pm, rcMeasure, strMessage.c_str(), m_pLbForceUpdate->GetFont(),
        m_pLbForceUpdate->GetTextStyle());
    // Measured in the window's pixels; the fixed height is logical.
    const int nNeeded = sz.cy + rcText.top + rcText.bottom;
    m_pLbForceUpdate->SetFixedHeight(static_cast<int>(
        (static_cast<int64_t>(nNeeded) * USER_DEFAULT_SCREEN_DPI + m_pm.GetDpi() - 1) /
        m_pm.GetDpi()));
    // A long message makes the window taller, so the buttons stay in it.
    const int nClient = NeededClientHeight(m_pm, m_pLbForceUpdate);
    if (nClient > rcClient.bottom - rcClient.top) {
      ResizeClient(rcClient.right - rcClient.left, nClient);
    }
  }
}

void CDuiUpdateConfirm::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
    return;
  }
  if (msg.pSender == m_pBtnCancel) {
    OnCancel();
  } else if (msg.pSender == m_pBtnOk) {
    OnUpdate();
  }
}

void CDuiUpdateConfirm::SaveNotShowAgain() {
  CAutoFunTrace trace(u"CDuiUpdateConfirm::SaveNotShowAgain");
  if (m_pChkNotShowAgain) {
    RegWriteDWORD(HKEY_CURRENT_USER, kPluginKey, kAutoUpdate,
                  m_pChkNotShowAgain->GetCheck() ? 0 : 1);
  }
}

void CDuiUpdateConfirm::OnCancel() {
  CAutoFunTrace trace(u"CDuiUpdateConfirm::OnCancel");
  SaveNotShowAgain();
  PostQuitMessage(2);
}

void CDuiUpdateConfirm::ShowRefusal() {
  MessageBoxW(GetActiveWindow(), ResText(5210).c_str(), ResText(m_nMode == 2 ? 5114 : 608).c_str(),
              MB_OK);
}

namespace {

enum class ECopy { kChecked, kNotMade, kChanged };

// What the installer reads must be what was checked until it has read it, and it opens its
// package by name, later and on its own. It is given an anonymous copy of the checked file's
// bytes, made from the open file and sealed against any change before it is checked again, which
// it inherits as a descriptor and is named by that descriptor: nothing of the user can write,
// rename, replace or link it, and it goes with the last descriptor, so none is ever left behind.
class CSealedPackage {
 public:
  CSealedPackage() = default;
  ~CSealedPackage() {
    if (m_nFd >= 0) {
      close(m_nFd);
    }
  }
  CSealedPackage(const CSealedPackage&) = delete;
  CSealedPackage& operator=(const CSealedPackage&) = delete;

  // strPath names the checked package, whose signature the copy must carry; nErrno holds the
  // system's cause when kNotMade.
  ECopy Make(HANDLE hChecked, const WString& strPath, const WString& strName) {
    CAutoFunTrace trace(u"CSealedPackage::Make");
    // What /proc shows for the copy: the package's name, when the system takes one that long.
    constexpr int kMaxShownName = 200;
    const std::string strShown =
        strName.GetLength() <= kMaxShownName
            ? jvxwin::Utf16ToUtf8(std::u16string_view(strName.c_str(), strName.GetLength()))
            : std::string("package.msi");
    m_nFd = MakeSealedCopy(jvxwin::FileHandleDescriptor(hChecked), strShown);
    if (m_nFd < 0) {
      m_nErrno = errno;
      CONSOLE_LOG(0) << u"The msi package could not be copied for the installer: "
                     << WriteFailureCause(m_nErrno).c_str();
      return ECopy::kNotMade;
    }
    // Checked again as sealed: the open file may have been rewritten between its check and the
    // copy.
    const WString strCopy = DescriptorPath(u"/proc/self/fd/", m_nFd);
    HANDLE hCopy = CreateFileW(strCopy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LONG lTrust = 0;
    const bool bVerified = hCopy != INVALID_HANDLE_VALUE &&
                           VerifyFileSignature(strPath.c_str(), hCopy, nullptr, &lTrust, true);
    if (hCopy != INVALID_HANDLE_VALUE) {
      CloseHandle(hCopy);
    }
    if (!bVerified) {
      CONSOLE_LOG(0) << u"The copied msi package's signature check gave "
                     << static_cast<int>(lTrust);
      return ECopy::kChanged;
    }
    return ECopy::kChecked;
  }

  int Errno() const { return m_nErrno; }

  // Starts the installer with the copy as its package: the copy is inherited for this start
  // alone, as a descriptor the installer's package path names.
  BOOL StartInstaller(const WString& strMsiexec, const WString& strFolder) {
    CAutoFunTrace trace(u"CSealedPackage::StartInstaller");
    const int nInherited = fcntl(m_nFd, F_DUPFD, 3);
    if (nInherited < 0) {
      return FALSE;
    }
    const WString strParameters =
        WString(u"/qb /i \"") + DescriptorPath(u"/proc/self/fd/", nInherited) + u"\"";
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_DOENVSUBST;
    sei.lpVerb = u"open";
    sei.lpFile = strMsiexec.c_str();
    sei.lpParameters = strParameters.c_str();
    sei.lpDirectory = strFolder.c_str();
    sei.nShow = SW_SHOW;
    const BOOL bStarted = !strMsiexec.IsEmpty() && ShellExecuteExW(&sei);
    close(nInherited);
    if (bStarted && sei.hProcess) {
      // The installer is not waited for.
      CloseHandle(sei.hProcess);
      return TRUE;
    }
    return FALSE;
  }

 private:
  static WString DescriptorPath(const char16_t* szFolder, int nFd) {
    return WString(szFolder) + jvxwin::Utf8ToUtf16(std::to_string(nFd)).c_str();
  }

  int m_nFd = -1;
  int m_nErrno = 0;
};

}  // namespace

void CDuiUpdateConfirm::ShowCopyNotMade(const WString& strPath, int nErrno) {
  const WString strText = FormatResString(5226, "ss", IsolateInserted(strPath).c_str(),
                                          WriteFailureCause(nErrno).c_str());
  MessageBoxW(GetActiveWindow(), strText.c_str(), ResText(m_nMode == 2 ? 5114 : 608).c_str(),
              MB_OK);
}

void CDuiUpdateConfirm::OnUpdate() {
  CAutoFunTrace trace(u"CDuiUpdateConfirm::OnUpdate");
  SaveNotShowAgain();
  const CUpdateSource* pSource = Source();
  if (!pSource) {
    return;
  }
  const WString strName = GetInstallerName(*pSource);
  if (!IsValidPackageName(strName)) {
    CONSOLE_LOG(0) << u"The msi package name format is not correct. Stop upgrading !";
    ShowRefusal();
    PostQuitMessage(2);
    return;
  }
  // The name is read again now: a description rewritten since the window opened must not turn
  // the offer into an older package, even one the maker signed.
  const WString strFloor =
      m_strOfferedVersion.IsEmpty() ? pSource->GetInstalledVersion() : m_strOfferedVersion;
  if (CompareVersion(strName, strFloor) < 0) {
    CONSOLE_LOG(0) << u"The msi package " << strName << u" is older than " << strFloor
                   << u". Stop upgrading !";
    ShowRefusal();
    PostQuitMessage(2);
    return;
  }
  const WString strFolder = pSource->GetUpdateFolder();
  const WString strPath = PathJoin(strFolder, strName);
  // Checked over the open file's bytes, which are then copied from that same open file.
  HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  LONG lTrust = 0;
  bool bVerified = hFile != INVALID_HANDLE_VALUE &&
                   VerifyFileSignature(strPath.c_str(), hFile, nullptr, &lTrust, true);
  if (!bVerified) {
    CONSOLE_LOG(0) << u"The package's signature check gave " << static_cast<int>(lTrust);
  }
  CSealedPackage copy;
  if (bVerified) {
    const ECopy eCopy = copy.Make(hFile, strPath, strName);
    if (eCopy == ECopy::kNotMade) {
      // Nothing is known against the package itself: it stays for another try.
      CloseHandle(hFile);
      ShowCopyNotMade(strPath, copy.Errno());
      PostQuitMessage(2);
      return;
    }
    bVerified = eCopy == ECopy::kChecked;
  }
  if (hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(hFile);
  }
  if (!bVerified) {
    DeleteFileW(strPath.c_str());
    CONSOLE_LOG(0) << u"The msi package is illegal and delete it!";
    ShowRefusal();
    return;
  }
  CONSOLE_LOG(2) << u"The msi package check right!";
  if (copy.StartInstaller(SystemMsiexecPath(), strFolder)) {
    PostQuitMessage(1);
    return;
  }
  OutputDebugStringW(u"fail to Launch process");
  CONSOLE_LOG(0) << u"Windows Installer did not start";
}
