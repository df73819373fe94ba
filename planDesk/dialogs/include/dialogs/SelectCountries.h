#pragma once
// The dial-in country selection: a modeless window listing every available country with a check
// box, sorted by name for the interface language and filtered by a typed name prefix; it reports
// the chosen codes, in the order they were chosen, and the toll-free choice through its sink.

#include <map>
#include <utility>
#include <vector>

#include "dialogs/KUIWindowBaseImpl.h"

class ICountrySelectionDoneSink {
 public:
  virtual ~ICountrySelectionDoneSink() = default;
  virtual void OnCountrySelectionDone(const std::vector<Jvx::CStringT<char16_t>>& vecCodes,
                                      bool bTollFree) = 0;
};

class IOnClickCountrySink {
 public:
  virtual ~IOnClickCountrySink() = default;
  virtual void OnCountryChecked(const Jvx::CStringT<char16_t>& strCode, bool bChecked) = 0;
};

// What the settings window hands the selection.
struct TelephonyCountries {
  std::vector<Jvx::CStringT<char16_t>> vecAvailable;
  bool bTollFree = false;
  std::vector<Jvx::CStringT<char16_t>> vecSelected;
  bool bTollFreeOffered = false;
};

typedef std::map<Jvx::CStringT<char16_t>, Jvx::CStringT<char16_t>> CountryCatalogue;

// A vertical layout that paints the default focus frame in place of its border while its border
// size is above 0.
class CVerticalLayoutUIWithFocusBorder : public DuiLib::CVerticalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return u"VerticalLayoutUIWithFocusBorder"; }
  void PaintBorder(HDC hDC) override;
};

class CSelectCountryItem;

// A row's accessibility object: the list row's state, and checked (0x10) with its box.
class CSelectCountryItemProxy : public DuiLib::CAccListItemContainerProxy {
 public:
  explicit CSelectCountryItemProxy(CSelectCountryItem* pRow);
  DWORD GetState() const override;

 private:
  CSelectCountryItem* m_pItem;
};

// One country row: its check box (layout 404) inside a list row.
class CSelectCountryItem : public DuiLib::CListContainerElementUI {
 public:
  enum : UINT { kSkinId = 404 };
  enum : int { kHeight = 20 };

  CSelectCountryItem(IOnClickCountrySink* pSink,
                     const Jvx::CStringT<char16_t>& strCode,
                     const Jvx::CStringT<char16_t>& strName,
                     bool bChecked);
  // Builds the row's content and binds its check box.
  void Build(DuiLib::CPaintManagerUI* pManager);
  const Jvx::CStringT<char16_t>& GetCode() const { return m_strCode; }
  const Jvx::CStringT<char16_t>& GetCountryName() const { return m_strName; }
  DuiLib::CCheckBoxUI* GetCheckBox() const { return m_pCheck; }
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

 protected:
  std::unique_ptr<DuiLib::CAccListItemContainerProxy> CreateAccListItemProxy() override;

 private:
  bool OnCheckNotify(DuiLib::TNotifyUI* pMsg);
  // The name's colour for the row's state in the mode of now.
  void ApplyNameColor();

  IOnClickCountrySink* m_pSink;
  Jvx::CStringT<char16_t> m_strCode;
  Jvx::CStringT<char16_t> m_strName;
  bool m_bInitChecked;
  DuiLib::CCheckBoxUI* m_pCheck = nullptr;
  DWORD m_dwCheckTextColor = 0;
};

class CSelectCountries : public CKUIWindowBaseImpl,
                         public IOnClickCountrySink,
                         public DuiLib::IMessageFilterUI {
 public:
  enum : UINT { kSkinId = 403 };

  CSelectCountries(const CountryCatalogue* pCatalogue, ICountrySelectionDoneSink* pSink);

  LPCTSTR GetWindowClassName() const override { return u"CSelectCountriesForTelephony"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  UINT GetSkinResourceId() const override { return kSkinId; }
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void InitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnOK() override { Finish(); }
  void OnCancel() override { PostMessage(WM_CLOSE); }

  void SetData(const TelephonyCountries& data);
  void OnCountryChecked(const Jvx::CStringT<char16_t>& strCode, bool bChecked) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  const std::vector<Jvx::CStringT<char16_t>>& GetChosenCodes() const { return m_vecChosen; }
  UINT GetMatchCount() const { return m_nMatchCount; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void ForgetControls() override;
  void FillList();
  void SyncRows();
  void Search();
  void ToggleSelectAll();
  void Finish();
  void FitSelectedNames();
  CSelectCountryItem* RowAt(int i) const;
  Jvx::CStringT<char16_t> NameOf(const Jvx::CStringT<char16_t>& strCode) const;

  DuiLib::CLabelUI* m_pLbIntroduction = nullptr;
  DuiLib::CEditUI* m_pEditSearch = nullptr;
  DuiLib::CLabelUI* m_pLbSelectedTitle = nullptr;
  DuiLib::CTextUI* m_pTxtSelected = nullptr;
  DuiLib::CCheckBoxUI* m_pChkTollFree = nullptr;
  DuiLib::CButtonUI* m_pBtnDone = nullptr;
  DuiLib::CButtonUI* m_pBtnCancel = nullptr;
  DuiLib::CListUI* m_pListCountries = nullptr;
  CVerticalLayoutUIWithFocusBorder* m_pPanelSelector = nullptr;
  DuiLib::CButtonUI* m_pBtnSelectAll = nullptr;
  DuiLib::CLabelUI* m_pLbEmptySele = nullptr;

  const CountryCatalogue* m_pCatalogue;
  std::vector<Jvx::CStringT<char16_t>> m_vecChosen;
  std::vector<std::pair<Jvx::CStringT<char16_t>, Jvx::CStringT<char16_t>>> m_vecEntries;
  bool m_bTollFreeOffered = false;
  bool m_bTollFree = false;
  Jvx::CStringT<char16_t> m_strSearch;
  UINT m_nMatchCount = 0;
  ICountrySelectionDoneSink* m_pSink;
};
