/*
 * Starts a program from a folder and a file name, optionally waits for it and reports its exit
 * code. LaunchProcess starts the file by its path, while LaunchVerifiedProcess first takes it
 * through the Open and Verify steps of CVerifiedProgram. Both end in FinishStart, which owns the
 * process handle from then on and closes it after WaitForProcess.
 */
#include "common/ProcessLaunch.h"

#include <win/debug.h>
#include <win/process.h>
#include <win/shell.h>

#include "common/AutoFunTrace.h"
#include "common/DebugOutput.h"
#include "common/PathApi.h"
#include "common/VerifiedStart.h"
#include "jvxkit/JvxFile.h"

using W = Jvx::CStringT<char16_t>;

namespace {

bool IsSeparator(char16_t ch) {
  return ch == u'/' || ch == u'\\';
}

// The started program's handle waited for as asked and closed; the start's own verdict counts
// only when the wait went through.
bool FinishStart(BOOL bStarted, HANDLE hProcess, bool bWait, DWORD* pdwExitCode) {
  // A start that yields no process handle counts as failed, whatever bStarted says, and leaves
  // *pdwExitCode untouched.
  if (!hProcess) {
    OutputDebugStringW(u"fail to Launch process");
    return false;
  }
  DWORD dwExitCode = 0;
  const bool bWaited = WaitForProcess(hProcess, bWait, &dwExitCode);
  CloseHandle(hProcess);
  if (pdwExitCode) {
    *pdwExitCode = dwExitCode;
  }
  return bWaited && bStarted;
}

}  // namespace

// Exactly one backslash joins the two parts: "C:\a\/" and "\b" give "C:\a\b". An empty path and
// "b" give "\b", and a null element leaves the path as it was.
void AppendPathElement(W& strPath, const char16_t* szElement) {
  CAutoFunTrace trace(u"AppendPathElement");
  if (!szElement) {
    return;
  }
  while (IsSeparator(*szElement)) {
    ++szElement;
  }
  std::u16string strHead(strPath.c_str());
  while (!strHead.empty() && IsSeparator(strHead.back())) {
    strHead.pop_back();
  }
  strPath = W(strHead) + u"\\" + szElement;
}

bool WaitForProcess(HANDLE hProcess, bool bWait, DWORD* pdwExitCode) {
  CAutoFunTrace trace(u"WaitForProcess");
  if (!hProcess || hProcess == INVALID_HANDLE_VALUE) {
    return false;
  }
  if (bWait) {
    WaitForSingleObject(hProcess, INFINITE);
  }
  // Without a wait, a program still running reports STILL_ACTIVE (259) as its code. A failed query
  // is only logged; the result stays true. The handle remains the caller's to close.
  if (pdwExitCode && !GetExitCodeProcess(hProcess, pdwExitCode)) {
    CDebugOutputLine() << u"GetExitCodeProcess FAILED, Error=" << static_cast<int>(GetLastError());
  }
  return true;
}

bool LaunchProcess(const char16_t* szFolder,
                   const char16_t* szFile,
                   const char16_t* szParameters,
                   bool bWait,
                   DWORD* pdwExitCode) {
  CAutoFunTrace trace(u"LaunchProcess");
  if (!szFolder || !szFile || !szParameters) {
    OutputDebugStringW(u"parameter error");
    return false;
  }
  const W strPath = PathJoin(W(szFolder), W(szFile));
  if (!Jvx::CFile::FileExist(strPath.c_str())) {
    OutputDebugStringW(u"can not find the file");
    return false;
  }
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof(sei);
  // No environment substitution: the parameters are passed as they are written.
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.lpVerb = u"open";
  sei.lpFile = strPath.c_str();
  // Empty parameters are passed as null, that is, as none.
  sei.lpParameters = *szParameters ? szParameters : nullptr;
  sei.lpDirectory = szFolder;
  sei.nShow = SW_SHOW;
  const BOOL bStarted = ShellExecuteExW(&sei);
  return FinishStart(bStarted, sei.hProcess, bWait, pdwExitCode);
}

bool LaunchVerifiedProcess(const char16_t* szFolder,
                           const char16_t* szFile,
                           const char16_t* szParameters,
                           bool bWait,
                           const char16_t* szExpectedSigner,
                           EVerifiedStart* peResult,
                           DWORD* pdwExitCode) {
  CAutoFunTrace trace(u"LaunchVerifiedProcess");
  EVerifiedStart eIgnored = EVerifiedStart::kNotStarted;
  // The result is always written through a reference, so the code below needs no null check. It is
  // set before the first exit, so a parameter error reports kNotStarted.
  EVerifiedStart& eResult = peResult ? *peResult : eIgnored;
  eResult = EVerifiedStart::kNotStarted;
  if (!szFolder || !szFile || !szParameters) {
    OutputDebugStringW(u"parameter error");
    return false;
  }
  const W strPath = PathJoin(W(szFolder), W(szFile));
  CVerifiedProgram program;
  if (!program.Open(std::u16string(strPath.c_str()))) {
    // A missing program is not one that failed its check: the caller tells the two apart.
    if (program.IsMissing()) {
      OutputDebugStringW(u"can not find the file");
      eResult = EVerifiedStart::kMissing;
    } else {
      eResult = EVerifiedStart::kRefused;
    }
    return false;
  }
  if (!program.Verify(szExpectedSigner)) {
    eResult = EVerifiedStart::kRefused;
    return false;
  }
  HANDLE hProcess = nullptr;
  const INT_PTR rc = program.Start(szParameters, szFolder, SW_SHOW, &hProcess);
  // Close must follow Start, which names the program by its open sealed descriptor. It precedes
  // the wait, so the descriptors are not held while the program runs.
  program.Close();
  const bool bStarted = FinishStart(rc > 32, hProcess, bWait, pdwExitCode);
  // The handle decides here, not bStarted: the result can be kStarted although the function
  // returns false.
  if (hProcess) {
    eResult = EVerifiedStart::kStarted;
  }
  return bStarted;
}
