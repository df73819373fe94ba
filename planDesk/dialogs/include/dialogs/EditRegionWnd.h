#pragma once
// The join-region editor: a modeless window in which the user lists the regions whose users may
// join a meeting (allow) or may not (block). Each mode keeps its own list while the user switches;
// saving reports the mode and the codes of its list through the sink. When the account locks the
// policy the editor only shows the names.

#include <memory>
#include <vector>

#include "dialogs/KUIWindowBaseImpl.h"
#include "dialogs/SelectBox.h"

// What the editor reports on save: the mode and the region codes in chip order.
struct RegionsEditResult {
  BOOL bBlockMode = FALSE;
  std::vector<Jvx::CStringT<char16_t>> vecCodes;
};

// What the settings window hands the editor.
struct RegionPolicy {
  BOOL bBlockMode = TRUE;
  std::vector<Jvx::CStringT<char16_t>> vecCodes;
};

class IRegionsEditDoneSink {
 public:
  virtual ~IRegionsEditDoneSink() = default;
  virtual void OnRegionsEditDone(const RegionsEditResult& result) = 0;
};

class CEditRegionWnd : public CKUIWindowBaseImpl, public DuiLib::IMessageFilterUI {
 public:
  enum : UINT { kSkinId = 412 };
  enum : int { kReadOnlyHeight = 280, kMaxVisibleRows = 5 };

  explicit CEditRegionWnd(IRegionsEditDoneSink* pSink);
  ~CEditRegionWnd() override;

  LPCTSTR GetWindowClassName() const override { return u"CScheduleCEditRegionWnd"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void InitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // The policy, the countries as (display name, code) and whether the user may only look.
  void InitData(const RegionPolicy& policy,
                const std::vector<StringPair>& vecCountries,
                bool bReadOnly);
  // Set once the user saved; the sink reads it while it is told.
  bool IsSaved() const { return m_bSaved; }
  const std::vector<StringPair>& GetCountries() const { return m_vecCountries; }
  CScheduleRegionSelectHandler* GetSearchHandler() const { return m_pHandler.get(); }

  // Countries in display order: names compared as bytes of the ANSI code page.
  static void SortCountries(std::vector<StringPair>& vecCountries);

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void ForgetControls() override;
  void FillFromPolicy();
  void Save();

  std::vector<StringPair> m_vecCountries;
  bool m_bSaved = false;
  DuiLib::CLabelUI* m_pLabelApproveOrBlock = nullptr;
  DuiLib::COptionUI* m_pChkAllow = nullptr;
  DuiLib::COptionUI* m_pChkBlock = nullptr;
  DuiLib::CLabelUI* m_pLabelOfEdit = nullptr;
  CScheduleRegionSelectBoxUI* m_pSelectBox = nullptr;
  std::vector<StringPair> m_vecAllow;
  std::vector<StringPair> m_vecBlock;
  DuiLib::CRichEditUI* m_pEditView = nullptr;
  DuiLib::CButtonUI* m_pBtnSave = nullptr;
  DuiLib::CButtonUI* m_pBtnCancel = nullptr;
  DuiLib::CContainerUI* m_pPanelRegion = nullptr;
  std::unique_ptr<CScheduleRegionSelectHandler> m_pHandler;
  DuiLib::CRichEditUI* m_pInput = nullptr;
  RegionPolicy m_policy;
  bool m_bDataGiven = false;
  IRegionsEditDoneSink* m_pSink;
};
