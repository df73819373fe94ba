#pragma once
// Starting a program only as the bytes that passed its signature check: the file is opened
// first, a sealed copy of its bytes is made from the open file, the signature is read over that
// copy, the path is compared with the open file after the check, and the program is started from
// the copy, so a file swapped in or rewritten in place meanwhile is never what runs. The started
// process is known by the program's path.

#include <win/types.h>

#include <string>

class CVerifiedProgram {
 public:
  CVerifiedProgram() = default;
  virtual ~CVerifiedProgram();
  CVerifiedProgram(const CVerifiedProgram&) = delete;
  CVerifiedProgram& operator=(const CVerifiedProgram&) = delete;

  // Opens the program file (a regular file, no symbolic link); false when there is none.
  bool Open(const std::u16string& strProgram);
  // After a failed Open: true when nothing at all was at the path (rather than something that
  // is no regular file or cannot be opened).
  bool IsMissing() const { return m_bMissing; }
  // The signature check of the open file (null signer: the maker's names and accepted roots),
  // and the path still naming that very file afterwards. False before a successful Open.
  bool Verify(const char16_t* szExpectedSigner);
  // Starts the open, verified file with the parameters (split into arguments by the Windows
  // rules) in the folder (null: the caller's), without environment substitution. The result is
  // ShellExecute's (above 32 on success); *phProcess, when asked for, receives the process.
  // 0 (nothing started) unless Verify passed.
  INT_PTR Start(const char16_t* szParameters,
                const char16_t* szDirectory,
                int nShow,
                HANDLE* phProcess);
  // Closes the file; Open may be called again.
  void Close();

 private:
  int m_nFd = -1;
  int m_nSealed = -1;  // the checked bytes, sealed
  bool m_bVerified = false;
  bool m_bMissing = false;
  std::string m_strNativePath;
  // What the path named when it was opened.
  unsigned long long m_nDev = 0;
  unsigned long long m_nIno = 0;
  long long m_nSize = 0;
  long long m_nMtimeSec = 0;
  long long m_nMtimeNsec = 0;
};
