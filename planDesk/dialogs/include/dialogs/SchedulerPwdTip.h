#pragma once
// The passcode rule tip: a bubble under the passcode edit that lists the account's passcode rules
// and marks each one met or not while the user types, and its controller, which watches the edit,
// switches the edit's frame to the error image, shows the error line when the user leaves the
// edit with a passcode that breaks a rule, and tells screen readers which rules are still unmet.

#include <common/MyTimer.h>

#include <cstdint>

#include "dialogs/PopupWindow.h"

class CUserProfile;

// Told when the error line is shown or hidden, so the owner can lay itself out again.
class ISchedulePwdValidateSink {
 public:
  virtual ~ISchedulePwdValidateSink() = default;
  virtual void OnPwdValidate() = 0;
};

class CSchedulerPwdTip : public CPopupWindow {
 public:
  enum : UINT { kContentLayoutId = 407 };
  enum : DWORD { kMetColor = 0xFF27874C, kUnmetColor = 0xFF3A3C3E };
  // Logical units: the content's width, the width rule texts wrap at, a heading's height and
  // what a row adds to its text.
  enum : int { kContentWidth = 340, kTextWidth = 320, kHeadingHeight = 24, kRowExtra = 3 };
  enum : int { kRuleCount = 7 };
  static constexpr const char16_t* kLayeredProp = u"PROP_INVISIBLE_LAYERED_WINDOW";

  CSchedulerPwdTip();
  ~CSchedulerPwdTip() override;

  LPCTSTR GetWindowClassName() const override { return u"PlanDeskPwdTipClass"; }
  // Never a tool window and never activated, so the edit keeps the keyboard focus.
  HWND CreatePopup(HWND hOwner, LPCTSTR pstrName, UINT nFlags) override;
  void PrepareContent() override;
  SIZE GetContentSize(int nArg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void PaintTransparent(HDC hDC) override;

  // The rules word, the minimum length and the length of a forbidden run.
  void SetRules(uint32_t nRules, int nMinLength, int nRunLength);
  // The texts of the shown rules that are not met, after their heading; empty when the layout
  // lacks a rule label.
  void GetUnmetRulesText(Jvx::CStringT<char16_t>& strText) const;
  // llBroken: the rule bits the passcode breaks.
  void SetRuleStates(int64_t llBroken);
  void SetRuleTexts();
  void LayoutRules();
  void FindRuleControls();

  uint32_t GetRules() const { return m_nRules; }
  // Logical units.
  SIZE GetContentSizeLogical() const { return m_szContent; }

 protected:
  void ForgetControls() override;
  bool HasRulePanels(int nCount) const;

  struct RuleControls {
    DuiLib::CControlUI* pPanel = nullptr;
    DuiLib::CLabelUI* pLabel = nullptr;
    DuiLib::CControlUI* pMet = nullptr;
    DuiLib::CControlUI* pUnmet = nullptr;
  };

  uint32_t m_nRules = 0;
  int m_nMinLength = 0;
  int m_nRunLength = 0;
  Jvx::CStringT<char16_t> m_strMustPrefix;
  Jvx::CStringT<char16_t> m_strMustNotPrefix;
  SIZE m_szContent{kContentWidth, 0};
  RuleControls m_rules[kRuleCount];
  DuiLib::CControlUI* m_pTopMust = nullptr;
  DuiLib::CControlUI* m_pTopMustNot = nullptr;
  DuiLib::CLabelUI* m_pTitleMust = nullptr;
  DuiLib::CLabelUI* m_pTitleMustNot = nullptr;
};

class CSchedulerPwdTipHelper : public DuiLib::IMessageFilterUI,
                               public CMyTimer<CSchedulerPwdTipHelper> {
 public:
  enum : UINT_PTR { kAnnounceTimer = 1000, kErrorLabelTimer = 1001 };
  enum : UINT { kAnnounceDelay = 2000 };
  // The edit's state: not yet focused, focused, typed in, left.
  enum : int { kStateNone = -1, kStateStarted = 0, kStateTyping = 1, kStateEnded = 2 };

  CSchedulerPwdTipHelper() = default;
  ~CSchedulerPwdTipHelper() override;

  // Attaches to the edit; the others may be missing.
  void Init(DuiLib::CComboUI* pScheduleFor,
            DuiLib::CEditUI* pEdit,
            DuiLib::CLabelUI* pErrorLabel,
            ISchedulePwdValidateSink* pSink);
  // The tip's unmet-rules text; without a tip the text is left as given.
  void GetUnmetRulesText(Jvx::CStringT<char16_t>& strText) const;

  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  CSchedulerPwdTip* GetTip() const { return m_pTip; }
  int GetEditState() const { return m_nEditState; }
  bool IsAnnounced() const { return m_bAnnounced; }

 private:
  bool OnEditNotify(DuiLib::TNotifyUI* pMsg);
  void Detach();
  void DestroyTip();
  bool PaintWindowAlive() const { return m_hWndPaint && ::IsWindow(m_hWndPaint); }
  bool TipWindowAlive() const { return m_pTip && m_pTip->IsWindow(); }
  CUserProfile* HostProfile() const;
  void LoadRules();
  bool CheckPasscode(const Jvx::CStringT<char16_t>& strText, int64_t& llBroken) const;
  Jvx::CStringT<char16_t> TrimmedText() const;
  void SetEditImages(bool bValid);
  void ShowTip();
  void ValidateTyping();
  void ValidateLeaving();
  void ShowErrorLabel(bool bShow);
  void ApplyErrorLabel(bool bShow);
  void RefreshAccName();

  ISchedulePwdValidateSink* m_pSink = nullptr;
  CSchedulerPwdTip* m_pTip = nullptr;
  HWND m_hWndPaint = nullptr;
  DuiLib::CPaintManagerUI* m_pManager = nullptr;
  DuiLib::CControlUI* m_pParent = nullptr;
  DuiLib::CEditUI* m_pEdit = nullptr;
  DuiLib::CComboUI* m_pScheduleFor = nullptr;
  DuiLib::CLabelUI* m_pErrorLabel = nullptr;
  uint32_t m_nRules = 0;
  int m_nMinLength = 0;
  int m_nRunLength = 0;
  int m_nEditState = kStateNone;
  bool m_bAnnounced = false;
};
