/*
 * Opens web addresses, mail links, folders and files through the shell, after checking the text
 * for its kind. OpenByType trims the text and picks the Open function, which tests scheme, file
 * type, dot elements or existence before anything is started. Outside the Administrators group the
 * start is a plain ShellExecuteW. For a member it goes through the desktop shell's own COM object,
 * with RunUnelevated as the fallback when that object can't be had. The executable types and the
 * explorer's path are worked out once per process and then shared.
 */
#include "common/ShellOpen.h"

#include <mutex>

#include <win/atl.h>
#include <win/shellobj.h>
#include <windows.h>

#include "common/UnelevatedStart.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComVariant;

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

// ShellExecuteW returns a number dressed as an HINSTANCE: values above 32 mean success, and 2, for
// example, means the file was not found.
bool IsShellSuccess(HINSTANCE h) {
  return reinterpret_cast<INT_PTR>(h) > 32;
}

bool ShellExecuteOpen(const W& strFile) {
  return IsShellSuccess(
      ShellExecuteW(nullptr, u"open", strFile.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

W Quoted(const W& s) {
  return W(u"\"") + s + u"\"";
}

// The last resort of the routes: the explorer, un-elevated, with the text as its one argument. A
// text with a quote of its own could add arguments, so it is refused.
bool RunExplorerWith(const W& strText) {
  const W strExplorer = GetExplorerPath();
  if (strExplorer.IsEmpty() || strText.find(u'"') != W::npos) {
    return false;
  }
  // The quotes keep a path with spaces together as one argument.
  return RunUnelevated((Quoted(strExplorer) + u" " + Quoted(strText)).c_str());
}

// The result is -1 for anything but a hex digit, so callers test for >= 0 before they use the
// value.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  return -1;
}

bool IsSchemeChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'+' || c == u'-' || c == u'.';
}

}  // namespace

// Both sides of an extension comparison go through here, so " .EXE" and "exe" compare equal. Dots
// are trimmed on the left only.
W NormalizeExtension(const W& strExtension) {
  W s(strExtension);
  s.TrimLeft(u" \t\n\r\f\v.");
  s.TrimRight(u" \t\n\r\f\v\"");
  s.MakeLower();
  return s;
}

// The variable's list can add types but not remove built-in ones: ".EXE;.FOO" adds just "foo", as
// the set already holds "exe". Empty elements are skipped, so a path without an extension never
// matches.
std::set<std::u16string> ExecutableTypesFrom(const W& strPathExt) {
  static const char16_t* const kBuiltIn[] = {
      u"exe",    u"cmd",    u"bat",     u"bin",     u"com",  u"cpl", u"gadget", u"inf",
      u"ins",    u"inx",    u"isu",     u"job",     u"jse",  u"lnk", u"msc",    u"msi",
      u"msp",    u"mst",    u"paf",     u"pif",     u"ps1",  u"reg", u"rgs",    u"scr",
      u"sct",    u"shb",    u"shs",     u"u3p",     u"vb",   u"vbe", u"vbs",    u"vbscript",
      u"ws",     u"wsf",    u"wsh",     u"py",      u"js",   u"jse", u"hta",    u"jar",
      u"ps1xml", u"ps2",    u"ps2xml",  u"psc1",    u"psc2", u"wsc", u"msh",    u"msh1",
      u"msh2",   u"mshxml", u"msh1xml", u"msh2xml", u"scf",  u"pl",  u"rb"};
  std::set<std::u16string> types;
  for (const char16_t* sz : kBuiltIn) {
    types.insert(sz);
  }
  for (const W& element : strPathExt.SplitString(u";", 0)) {
    const W normal = NormalizeExtension(element);
    if (!normal.IsEmpty()) {
      types.insert(std::u16string(normal.c_str(), normal.GetLength()));
    }
  }
  return types;
}

bool IsExecutableFileType(const W& strPath) {
  static std::once_flag s_once;
  static std::set<std::u16string> s_types;
  // The set is built on the first call, under call_once for concurrent callers; a later change of
  // PATHEXT has no effect in this process.
  std::call_once(s_once, [] {
    W strPathExt;
    char16_t buffer[4096] = {};
    const DWORD n = GetEnvironmentVariableW(u"PATHEXT", buffer, 4096);
    // For a value that does not fit, the call returns the size it needs, so 4096 or more means the
    // buffer can't be used and the built-in types stand alone.
    if (n > 0 && n < 4096) {
      strPathExt = buffer;
    }
    s_types = ExecutableTypesFrom(strPathExt);
  });
  const W strExt = NormalizeExtension(FindExtension(strPath));
  return s_types.count(std::u16string(strExt.c_str(), strExt.GetLength())) != 0;
}

// The search runs from the end and stops at the first separator, so a dot in a folder name is not
// taken: "x.tar.gz" gives "gz", "a.b\c" gives nothing. Text of 2048 or more units also gives
// nothing, which OpenDocumentFile then refuses.
W FindExtension(const W& strText) {
  const size_t n = strText.GetLength();
  if (n == 0 || n >= 2048) {
    return W();
  }
  for (size_t i = n; i > 0; --i) {
    const char16_t c = strText[i - 1];
    if (IsSep(c)) {
      return W();
    }
    if (c == u'.') {
      return W(strText.Mid(i));
    }
  }
  return W();
}

// One pair is removed, and only if both ends have it; a lone quote character is left as it is.
W StripOuterQuotes(const W& strText) {
  const size_t n = strText.GetLength();
  if (n >= 2 && strText[0] == u'"' && strText[n - 1] == u'"') {
    return W(strText.Mid(1, n - 2));
  }
  return strText;
}

bool HasDotPathElement(const W& strText) {
  size_t start = 0;
  const size_t n = strText.GetLength();
  for (size_t i = 0; i <= n; ++i) {
    // The end of the text closes the last element like a separator does, and is tested first so
    // that strText[n] is not read. In "a\..\b" the second element has length 2 and matches; "a..b"
    // is one element of length 4 and does not.
    if (i == n || IsSep(strText[i])) {
      const size_t len = i - start;
      if ((len == 1 && strText[start] == u'.') ||
          (len == 2 && strText[start] == u'.' && strText[start + 1] == u'.')) {
        return true;
      }
      start = i + 1;
    }
  }
  return false;
}

bool ParseUrlParts(const W& strUrl, W& strScheme, W& strRest) {
  const size_t nColon = strUrl.find(u':');
  // A one-letter "scheme" is a drive letter.
  if (nColon == W::npos || nColon < 2) {
    return false;
  }
  for (size_t i = 0; i < nColon; ++i) {
    if (!IsSchemeChar(strUrl[i])) {
      return false;
    }
  }
  W strAfter(strUrl.Mid(nColon + 1));
  const size_t nEnd = strAfter.find_first_of(u"?#");
  if (nEnd != W::npos) {
    strAfter.resize(nEnd);
  }
  if (strAfter.IsEmpty()) {
    return false;
  }
  strScheme = W(strUrl.Left(nColon));
  strRest = strAfter;
  return true;
}

// Escapes are gathered as bytes and converted from UTF-8 together at the end, because one
// character may span several: "%C3%A9" becomes bytes 195 and 169, a single letter. A percent sign
// without two hex digits after it stays as plain text.
bool UnescapeUrl(const W& strText, W& strOut) {
  std::string bytes;
  const size_t n = strText.GetLength();
  size_t nPlain = 0;  // start of the run of units that are no escape
  auto flush = [&](size_t nEnd) {
    if (nEnd > nPlain) {
      bytes += Jvx::CWideToUtf8(strText.c_str() + nPlain, nEnd - nPlain).GetCData();
    }
  };
  for (size_t i = 0; i < n; ++i) {
    if (strText[i] == u'%' && i + 2 < n && HexValue(strText[i + 1]) >= 0 &&
        HexValue(strText[i + 2]) >= 0) {
      flush(i);
      bytes.push_back(static_cast<char>(HexValue(strText[i + 1]) * 16 + HexValue(strText[i + 2])));
      i += 2;
      // The next plain run starts after both digits; the loop's own ++i moves to the same place.
      nPlain = i + 1;
    }
  }
  flush(n);
  strOut = Jvx::CUtf8ToWide(bytes);
  return !strOut.IsEmpty();
}

bool IsRelativeOrExistingFile(const char16_t* szPath) {
  if (!szPath) {
    return false;
  }
  // A relative path passes without a look at the disk; an absolute one must name an existing file
  // that is not a folder.
  if (PathIsRelativeW(szPath)) {
    return true;
  }
  const DWORD dwAttributes = GetFileAttributesW(szPath);
  return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFileA(const char* szPath) {
  if (!szPath) {
    return false;
  }
  W strPath;
  strPath.AssignOther(szPath);
  if (strPath.IsEmpty()) {
    return false;
  }
  const DWORD dwAttributes = GetFileAttributesW(strPath.c_str());
  return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

W GetExplorerPath() {
  static std::once_flag s_once;
  static W s_strPath;
  std::call_once(s_once, [] {
    char16_t buffer[2048] = {};
    const UINT n = GetWindowsDirectoryW(buffer, 2048);
    // As with PATHEXT, a result of the buffer's size or more means it was not filled. The path
    // then stays empty for good, and RunExplorerWith refuses to run.
    if (n == 0 || n >= 2048) {
      return;
    }
    W strPath(buffer);
    // A Windows folder at a drive's root already ends in a separator.
    if (!IsSep(strPath[strPath.GetLength() - 1])) {
      strPath += u'\\';
    }
    strPath += u"explorer.exe";
    if (IsRelativeOrExistingFile(strPath.c_str())) {
      s_strPath = strPath;
    }
  });
  return s_strPath;
}

// Walks from the desktop window to its browser, its active view and the view's background object,
// whose Application is the shell object living in the explorer process. What it starts therefore
// runs with the explorer's rights, not this process's. COM must be initialized on the thread, and
// the caller must release the result.
IShellDispatch2* GetShellDispatch() {
  CComPtr<IShellWindows> spWindows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&spWindows)))) {
    return nullptr;
  }
  CComVariant vLocation(static_cast<int>(0));  // VT_I4 0: the desktop
  CComVariant vEmpty;
  LONG hwnd = 0;
  CComPtr<IDispatch> spDesktop;
  if (spWindows->FindWindowSW(&vLocation, &vEmpty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                              &spDesktop) != S_OK ||
      !spDesktop) {
    return nullptr;
  }
  CComPtr<IServiceProvider> spProvider;
  CComPtr<IShellBrowser> spBrowser;
  CComPtr<IShellView> spView;
  if (FAILED(spDesktop.QueryInterface(&spProvider)) ||
      FAILED(spProvider->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&spBrowser))) ||
      FAILED(spBrowser->QueryActiveShellView(&spView)) || !spView) {
    return nullptr;
  }
  CComPtr<IDispatch> spBackground;
  CComPtr<IShellFolderViewDual> spFolderView;
  CComPtr<IDispatch> spApplication;
  CComPtr<IShellDispatch2> spShell;
  if (FAILED(spView->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&spBackground))) ||
      FAILED(spBackground.QueryInterface(&spFolderView)) ||
      FAILED(spFolderView->get_Application(&spApplication)) || !spApplication ||
      FAILED(spApplication.QueryInterface(&spShell))) {
    return nullptr;
  }
  return spShell.Detach();
}

// *pbUnavailable tells "no shell object" from "the shell tried and failed". Callers take another
// route only in the first case, so a request the shell has turned down is not made twice.
bool ShellExecuteWithDesktopShell(const W& strFile, bool* pbUnavailable) {
  bool bUnavailable = true;
  bool bDone = false;
  if (SUCCEEDED(CoInitialize(nullptr))) {
    if (IShellDispatch2* pShell = GetShellDispatch()) {
      bUnavailable = false;
      CComBSTR bstrFile(strFile.c_str());
      CComVariant vArgs(u"");
      CComVariant vDir(u"");
      CComVariant vOperation(u"open");
      CComVariant vShow(static_cast<int>(SW_SHOWNORMAL));
      bDone = SUCCEEDED(pShell->ShellExecute(bstrFile, vArgs, vDir, vOperation, vShow));
      // The object must be released before CoUninitialize. That call balances each successful
      // CoInitialize, including one that found COM already initialized.
      pShell->Release();
    }
    CoUninitialize();
  }
  if (pbUnavailable) {
    *pbUnavailable = bUnavailable;
  }
  return bDone;
}

bool ExploreWithDesktopShell(const W& strFolder) {
  if (FAILED(CoInitialize(nullptr))) {
    return false;
  }
  bool bDone = false;
  if (IShellDispatch2* pShell = GetShellDispatch()) {
    bDone = SUCCEEDED(pShell->Explore(CComVariant(strFolder.c_str())));
    pShell->Release();
  }
  CoUninitialize();
  return bDone;
}

bool OpenFolderAndSelect(const W& strPath) {
  if (FAILED(CoInitialize(nullptr))) {
    return false;
  }
  PIDLIST_ABSOLUTE pidl = nullptr;
  HRESULT hr = SHParseDisplayName(strPath.c_str(), nullptr, &pidl, 0, nullptr);
  if (SUCCEEDED(hr)) {
    // With a count of 0 the list names the item itself: its parent folder is opened and the item
    // selected in it.
    hr = SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
    ILFree(pidl);
  }
  CoUninitialize();
  return SUCCEEDED(hr);
}

bool ShellOpenDocument(const W& strText) {
  if (strText.IsEmpty()) {
    return false;
  }
  if (!IsAdministratorsMember()) {
    return ShellExecuteOpen(strText);
  }
  bool bUnavailable = false;
  if (ShellExecuteWithDesktopShell(strText, &bUnavailable)) {
    return true;
  }
  if (!bUnavailable) {
    return false;
  }
  return RunExplorerWith(strText);
}

// Differs from ShellOpenDocument in the last route: the file itself becomes the command line
// instead of an argument to the explorer. It must then be quoted, or a path with spaces could be
// split, and a quote inside it is refused.
bool ShellRunFile(const W& strText) {
  if (strText.IsEmpty()) {
    return false;
  }
  if (!IsAdministratorsMember()) {
    return ShellExecuteOpen(strText);
  }
  bool bUnavailable = false;
  if (ShellExecuteWithDesktopShell(strText, &bUnavailable)) {
    return true;
  }
  if (!bUnavailable || strText.find(u'"') != W::npos) {
    return false;
  }
  return RunUnelevated(Quoted(strText).c_str());
}

bool OpenWebUrl(const W& strText, const W& strScheme) {
  if (strText.IsEmpty() || strScheme.IsEmpty()) {
    return false;
  }
  W strHave;
  W strRest;
  if (!ParseUrlParts(strText, strHave, strRest) || strHave.CompareNoCase(strScheme) != 0) {
    return false;
  }
  W strDecoded;
  // The dot test needs the decoded text: "//a/%2e%2e/b" shows its ".." only as "//a/../b". The
  // query and fragment are already cut off, so dots there do no harm. The text itself is opened
  // undecoded.
  if (!UnescapeUrl(strRest, strDecoded) || HasDotPathElement(strDecoded)) {
    return false;
  }
  return ShellOpenDocument(strText);
}

bool OpenMailto(const W& strText) {
  if (strText.IsEmpty()) {
    return false;
  }
  W strScheme;
  W strRest;
  if (!ParseUrlParts(strText, strScheme, strRest) || strScheme.CompareNoCase(u"mailto") != 0) {
    return false;
  }
  return ShellOpenDocument(strText);
}

bool OpenFolder(const W& strText) {
  const W strPath = StripOuterQuotes(strText);
  if (strPath.IsEmpty() || HasDotPathElement(strPath)) {
    return false;
  }
  const DWORD dwAttributes = GetFileAttributesW(strPath.c_str());
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  // Network paths and texts with "://" are shown selected in their parent folder instead of being
  // opened.
  if (strPath.GetLength() >= 3 &&
      (strPath.StartsWith(u"\\\\") || strPath.find(u"://") != W::npos)) {
    return OpenFolderAndSelect(strPath);
  }
  // A failed plain start falls through to the desktop shell and then to the explorer; group
  // members begin with the desktop shell.
  if (!IsAdministratorsMember() && ShellExecuteOpen(strPath)) {
    return true;
  }
  if (ExploreWithDesktopShell(strPath)) {
    return true;
  }
  return RunExplorerWith(strPath);
}

bool OpenExecutableFile(const W& strText) {
  const W strPath = StripOuterQuotes(strText);
  if (strPath.IsEmpty() || !IsExecutableFileType(strPath) || HasDotPathElement(strPath) ||
      !IsRelativeOrExistingFile(strPath.c_str())) {
    return false;
  }
  // The path goes on without its quotes, since ShellRunFile adds its own and refuses any inside.
  return ShellRunFile(strPath);
}

bool OpenDocumentFile(const W& strText, const std::vector<W>& allowedExtensions) {
  const W strPath = StripOuterQuotes(strText);
  if (strPath.IsEmpty() || allowedExtensions.empty()) {
    return false;
  }
  const W strExt = NormalizeExtension(FindExtension(strPath));
  if (strExt.IsEmpty() || strExt != NormalizeExtension(allowedExtensions[0])) {
    return false;
  }
  // An executable type is refused even when the caller allows its extension.
  if (IsExecutableFileType(strPath) || HasDotPathElement(strPath) ||
      !IsRelativeOrExistingFile(strPath.c_str())) {
    return false;
  }
  return ShellOpenDocument(strPath);
}

bool OpenByType(int nKind, const W& strTextIn) {
  W strText(strTextIn);
  strText.Trim();
  if (strText.IsEmpty()) {
    return false;
  }
  switch (nKind) {
    case kOpenWebUrl:
      return OpenWebUrl(strText,
                        W(strText.Left(5)).CompareNoCase(u"http:") == 0 ? u"http" : u"https");
    case kOpenFolder:
      return OpenFolder(strText);
    case kOpenFile: {
      const W strExt = FindExtension(strText);
      // The extension is taken before quotes are stripped, so a quoted path's keeps the closing
      // quote: such a text names no file type of its own and is refused.
      if (strExt.find(u'"') != W::npos) {
        return false;
      }
      if (IsExecutableFileType(strText)) {
        return OpenExecutableFile(strText);
      }
      // The file's own extension is the allowed one here, so the comparison fails only for a file
      // without an extension.
      return OpenDocumentFile(strText, {strExt});
    }
    case kOpenFileSelected: {
      const W strPath = StripOuterQuotes(strText);
      if (strPath.IsEmpty() || HasDotPathElement(strPath) ||
          !IsRelativeOrExistingFile(strPath.c_str())) {
        return false;
      }
      return OpenFolderAndSelect(strPath);
    }
    case kOpenMailto:
      return OpenMailto(strText);
    default:
      return false;
  }
}
