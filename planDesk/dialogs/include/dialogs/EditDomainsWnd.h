#pragma once
// The sign-in domain editor: a modeless window in which the user edits the domains whose accounts
// may join a meeting that requires authentication. It reports the accepted list through its sink
// and only when every entry is valid and none is blocked by the account's administrator.

#include "dialogs/DomainCheck.h"
#include "dialogs/KUIWindowBaseImpl.h"

class IDomainsEditDoneSink {
 public:
  virtual ~IDomainsEditDoneSink() = default;
  // The valid entries, trimmed, joined by "," (empty when none is left).
  virtual void OnDomainsEditDone(const Jvx::CStringT<char16_t>& strDomains) = 0;
};

class CEditDomainsWnd : public CKUIWindowBaseImpl {
 public:
  enum : UINT { kSkinId = 406 };
  enum : UINT_PTR { kFocusTitleTimer = 2200 };
  enum : int { kWidth = 560 };

  CEditDomainsWnd(const Jvx::CStringT<char16_t>& strDomains, IDomainsEditDoneSink* pSink);

  LPCTSTR GetWindowClassName() const override { return u"ScheduleCEditDomains"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  void InitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

  // The user the meeting is scheduled for (empty: the signed-in user), the list, whether the
  // administrator locked it, and whether the window opens with the error text.
  void SetData(const Jvx::CStringT<char16_t>& strUserId,
               const Jvx::CStringT<char16_t>& strDomains,
               bool bLocked,
               bool bErrorMode);
  void SetErrorText(const Jvx::CStringT<char16_t>& strText) { m_strErrorText = strText; }
  const Jvx::CStringT<char16_t>& GetDomainText() const { return m_strDomainText; }

  // Whether a valid entry is blocked for the editor's user.
  bool IsBlockedDomain(const Jvx::CStringT<char16_t>& strEntry) const;
  // Save: checks the list, marks what is wrong, or reports it and closes.
  void ValidateDomains();
  // The sum of the visible rows of the main panel with their padding, plus 32.
  int PanelHeight() const;

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void ForgetControls() override;
  void Refresh();
  void ShowErrorText();
  // Fits the conflict panel to the link text and shows it.
  void FitConflictPanel();
  void SetEditImages(LPCTSTR pstrImage);
  void ResizeToPanel();

  DuiLib::CVerticalLayoutUI* m_pPanelMain = nullptr;
  DuiLib::CTextUI* m_pLinkDomainErr = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanelConflictErr = nullptr;
  DuiLib::CLabelUI* m_pLabelTitle = nullptr;
  DuiLib::CLabelUI* m_pLabelSignIn = nullptr;
  DuiLib::CRichEditUI* m_pEditDomainList = nullptr;
  DuiLib::CLabelUI* m_pLabelErrorInfo = nullptr;
  DuiLib::CButtonUI* m_pBtnSave = nullptr;
  DuiLib::CButtonUI* m_pBtnCancel = nullptr;

  IDomainsEditDoneSink* m_pSink = nullptr;
  Jvx::CStringT<char16_t> m_strDomainText;
  Jvx::CStringT<char16_t> m_strUserId;
  bool m_bLocked = false;
  bool m_bErrorMode = false;
  Jvx::CStringT<char16_t> m_strErrorText;
};
