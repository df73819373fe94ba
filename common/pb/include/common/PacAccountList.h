#pragma once
// The user's audio-conference accounts, read from the meeting client's pac text (base64 text of
// a reply record): per account the invitation texts, the dial-in line and two location texts.

#include <vector>

#include "jvxkit/JvxString.h"

class CPacAccountList {
 public:
  CPacAccountList() = default;
  virtual ~CPacAccountList() = default;

  int GetCount() const { return m_nCount; }
  // Each is the account's entry; empty when nIndex is not below the count.
  Jvx::CStringT<char16_t> GetInvitationText(int nIndex) const;
  Jvx::CStringT<char16_t> GetInvitationHtml(int nIndex) const;
  Jvx::CStringT<char16_t> GetDialInText(int nIndex) const;
  Jvx::CStringT<char16_t> GetLocationText(int nIndex) const;
  Jvx::CStringT<char16_t> GetAltLocationText(int nIndex) const;
  Jvx::CStringT<char16_t> GetSource() const { return m_strSource; }

 private:
  friend bool ParsePacResponse(CPacAccountList& list, const Jvx::CStringT<char16_t>& strPac);
  Jvx::CStringT<char16_t> EntryOf(const std::vector<Jvx::CStringT<char16_t>>& vec,
                                  int nIndex) const;
  void Clear();

  std::vector<Jvx::CStringT<char16_t>> m_vecInvitationText;
  std::vector<Jvx::CStringT<char16_t>> m_vecInvitationHtml;
  std::vector<Jvx::CStringT<char16_t>> m_vecDialInText;
  std::vector<Jvx::CStringT<char16_t>> m_vecLocationText;
  std::vector<Jvx::CStringT<char16_t>> m_vecAltLocationText;
  int m_nCount = 0;
  Jvx::CStringT<char16_t> m_strSource;
};

// Fills the list from a pac text; true when at least one account was read. A text without
// account information leaves the list as it was; an account whose texts are not UTF-8 gives no
// accounts at all.
bool ParsePacResponse(CPacAccountList& list, const Jvx::CStringT<char16_t>& strPac);
