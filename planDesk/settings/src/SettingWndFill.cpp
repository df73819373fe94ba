// The settings window's fillers of the meeting-template combo, the data-centre region boxes, the
// join-region summary and the tracking-field rows, with the display steps that refill them.
#include <algorithm>
#include <initializer_list>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "dialogs/ListMenuElement.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Turns the window's model data into controls. The region path filters and names the regions,
// sorts them into m_vecDataCenterRows, then makes one check box per row across two columns. The
// template path refills the combo first and selects the model's template afterwards, because the
// selection relies on the item order the fill produced. Tracking rows are destroyed and recreated
// before their values are set, while the join-region summary is composed as one text from the
// current policy, which is then copied to the saved one.
constexpr size_t kJoinRegionNamesBeforeEllipsis = 10;
// Matches the style set in StyleRegionCheckBox: a 24 high box plus 4 of top padding gives 28 per
// row. Change these together, or the fixed column heights no longer fit their boxes.
constexpr int kDataCenterRowHeight = 28;
// The primary language part of a LANGID, without the sublanguage bits, so it can only be compared
// after masking with 0x3FF.
constexpr LANGID kLangPolish = 21;

struct RegionNameId {
  const char16_t* szCode;
  UINT nNameId;
};
// Maps region codes to string resource ids. InitDataCenterRegionNames loads it into m_regionNames,
// and a code absent from it falls back to the name supplied by the caller.
constexpr RegionNameId kRegionNameIds[] = {
    {u"US", 5270}, {u"CA", 5271}, {u"EU", 5272}, {u"AU", 5273}, {u"IN", 5274},
    {u"CN", 5275}, {u"HK", 5276}, {u"TY", 5277}, {u"LA", 5278}, {u"SG", 5299},
    {u"DE", 5307}, {u"NL", 5308}, {u"SE", 5315}, {u"IE", 5316}, {u"MX", 5317},
};

// The look of a data-centre region's check box.
void StyleRegionCheckBox(CCheckBoxUI* pCheck) {
  // The image is drawn 16 wide from x = 0 and the text starts at 24, which leaves a gap of 8.
  // Vertically the image spans 4 to 20, centred in the height of 24.
  static const char16_t* const kAttributes[][2] = {
      {u"textcolor", u"#FF333333"},
      {u"disabledtextcolor", u"#FF808080"},
      {u"align", u"left"},
      {u"valign", u"vcenter"},
      {u"textpadding", u"24,0,4,0"},
      {u"font", u"1"},
      {u"autocalcwidth", u"true"},
      {u"padding", u"15,4,0,0"},
      {u"height", u"24"},
      {u"normalimage",
       u"res='g_checkbox_unchecked.svg' restype='KPIMGRES' source='0,0,16,16' dest='0,4,16,20'"},
      {u"selectedimage",
       u"res='g_checkbox_checked.svg' restype='KPIMGRES' source='0,0,16,16' dest='0,4,16,20'"},
      {u"disabledimage",
       u"res='g_checkbox_unchecked.svg?disable' restype='KPIMGRES' source='0,0,16,16' "
       u"dest='0,4,16,20'"},
      {u"selecteddisabledimage",
       u"res='g_checkbox_checked.svg?disable' restype='KPIMGRES' source='0,0,16,16' "
       u"dest='0,4,16,20'"},
      {u"focuspadding", u"22,4,0,6"},
  };
  for (const auto& attribute : kAttributes) {
    pCheck->SetAttribute(attribute[0], attribute[1]);
  }
}

}  // namespace

// ---- Data-centre regions ----

void CDuiSettingWnd::InitDataCenterRegionNames() {
  CAutoFunTrace trace(u"CDuiSettingWnd::InitDataCenterRegionNames");
  // The names are loaded once and then kept, so later calls cost nothing but also don't reload the
  // strings.
  if (!m_regionNames.empty()) {
    return;
  }
  for (const RegionNameId& entry : kRegionNameIds) {
    m_regionNames[W(entry.szCode)] = LoadResStringEx(entry.nNameId);
  }
}

// Rebuilds the rows without touching any control. With a web list present, only regions on that
// list survive and they take its spelling of code and name; without one, all the given regions are
// kept and named from m_regionNames. The pCheck pointers are filled in later by
// FillDataCenterRegions.
void CDuiSettingWnd::BuildDataCenterRegionRows(const std::vector<StringPair>& vecRegions) {
  CAutoFunTrace trace(u"CDuiSettingWnd::BuildDataCenterRegionRows");
  m_vecDataCenterRows.clear();
  // Masking with 0x3FF drops the sublanguage, so the test holds for any regional variant of the
  // language.
  const bool bPolish = (GetUserDefaultUILanguage() & 0x3FF) == kLangPolish;
  for (const StringPair& entry : vecRegions) {
    DataCenterRegionRow row;
    if (!m_vecDataCenterFromWeb.empty()) {
      // Codes are compared without regard to case, so "us" finds "US". The row then copies the
      // matched web entry, not the one passed in.
      auto it = std::find_if(m_vecDataCenterFromWeb.begin(), m_vecDataCenterFromWeb.end(),
                             [&entry](const StringPair& offered) {
                               return offered.first.CompareNoCase(entry.first) == 0;
                             });
      if (it == m_vecDataCenterFromWeb.end()) {
        continue;
      }
      row.strCode = it->first;
      row.strName = it->second;
      // Under a Polish UI the web name for HK is replaced by the local string, the same resource
      // that kRegionNameIds lists for it.
      if (bPolish && row.strCode.CompareNoCase(u"HK") == 0) {
        row.strName = LoadResStringEx(5276);
      }
    } else {
      row.strCode = entry.first;
      auto it = m_regionNames.find(entry.first);
      row.strName = it != m_regionNames.end() ? it->second : entry.second;
    }
    m_vecDataCenterRows.push_back(row);
  }
  // Sorting comes after naming because the order follows the displayed name, not the code, and
  // before any check box exists, so the controls are added in their final order.
  std::sort(m_vecDataCenterRows.begin(), m_vecDataCenterRows.end(),
            [](const DataCenterRegionRow& a, const DataCenterRegionRow& b) {
              return a.strName < b.strName;
            });
}

void CDuiSettingWnd::FillDataCenterRegions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillDataCenterRegions");
  if (!m_pPanelDataCenterRegion || !m_pPanelDcListLeft || !m_pPanelDcListRight ||
      !m_pPanelUncheckedDcList || !HostProfile()) {
    return;
  }
  ClearDataCenterRegionList();
  // Rows carry raw pointers to the check boxes of the previous fill, so they are dropped along
  // with the list, also when the early return below leaves the panel hidden.
  m_vecDataCenterRows.clear();
  if (m_vecDataCenterFromWeb.empty()) {
    m_pPanelDataCenterRegion->SetVisible(false);
    return;
  }
  if (m_pChkAdditionalDcRegions) {
    m_pPanelDataCenterRegion->SetVisible(m_bRegionCustomizationSupported);
    m_pChkAdditionalDcRegions->SetVisible(m_bRegionCustomizationSupported);
    m_pChkAdditionalDcRegions->SetCheck(m_bEnableRegionCustomization, false);
  }
  BuildDataCenterRegionRows(m_vecDataCenterFromWeb);
  // Rounds up so the left column takes the odd row: 5 rows give nHalf = 3, hence rows 0 to 2 go
  // left and 3 to 4 go right.
  const size_t nHalf = (m_vecDataCenterRows.size() + 1) / 2;
  for (size_t i = 0; i < m_vecDataCenterRows.size(); ++i) {
    auto* pCheck = new CCheckBoxUI;
    StyleRegionCheckBox(pCheck);
    pCheck->SetText(m_vecDataCenterRows[i].strName.c_str());
    pCheck->SetVisible(true);
    pCheck->SetCheck(false, false);
    // Keeps the link from row to control, so a box's region code can be found through its row.
    m_vecDataCenterRows[i].pCheck = pCheck;
    (i < nHalf ? m_pPanelDcListLeft : m_pPanelDcListRight)->Add(pCheck);
  }
  // Both columns get the height of the longer left one; with 5 regions that is 28 * 3 = 84.
  const int nHeight = kDataCenterRowHeight * static_cast<int>(nHalf);
  m_pPanelDcListLeft->SetFixedHeight(nHeight);
  m_pPanelDcListRight->SetFixedHeight(nHeight);
  m_pPanelUncheckedDcList->SetFixedHeight(nHeight);
  m_pPanelUncheckedDcList->SetVisible(false);
}

// ---- Join regions ----

void CDuiSettingWnd::FillAllowDenyRegionSummary() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillAllowDenyRegionSummary");
  // Any non-zero regionType picks the second lead-in text, and the region names are appended
  // directly to it.
  W strText = LoadResStringEx(m_regionPolicy.regionType != 0 ? 5424 : 5423);
  const std::vector<W>& vecCodes = m_regionPolicy.selectedRegions;
  for (size_t i = 0; i < vecCodes.size(); ++i) {
    if (i > 0) {
      strText += u", ";
    }
    auto it = m_mapCountryCodeToName.find(vecCodes[i]);
    if (it != m_mapCountryCodeToName.end()) {
      strText += it->second;
    }
  }
  // Every name stays in the text; the ellipsis only tells that the list is long.
  if (vecCodes.size() > kJoinRegionNamesBeforeEllipsis) {
    strText += u"...";
  }
  if (m_pLbApproveOrBlock) {
    m_pLbApproveOrBlock->SetText(strText.c_str());
  }
  // The link text changes only when the setting is both locked and enabled; either condition alone
  // keeps the ordinary one.
  if (m_pLinkAbCountryEdit) {
    const UINT nLinkId =
        m_bAllowDenyRegionLocked && m_bEnableAllowDenyJoinMeetingRegion ? 5432 : 5431;
    m_pLinkAbCountryEdit->SetText(
        (W(u"{f 1}{a}") + LoadResStringEx(nLinkId) + W(u"{/a}{/f}")).c_str());
  }
  // Brings these two fields of the saved policy level with the shown one before the conflict check
  // runs.
  m_savedRegionPolicy.regionType = m_regionPolicy.regionType;
  m_savedRegionPolicy.selectedRegions = m_regionPolicy.selectedRegions;
  CheckDialInConflicts(m_pChkApproveOrBlock);
}

void CDuiSettingWnd::RebuildRegionRowsForNewMeeting() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RebuildRegionRowsForNewMeeting");
  // An empty meeting key marks a meeting not yet created; with a key present the existing rows and
  // their check states stay untouched.
  if (m_strMeetingKey.IsEmpty()) {
    FillDataCenterRegions();
  }
}

// ---- Meeting templates ----

void CDuiSettingWnd::FillMeetingTemplateCombo() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillMeetingTemplateCombo");
  if (!m_pLbMeetingtemplate || !m_pComboMeetingtemplate || !m_pPanelMeetingtemplate) {
    return;
  }
  // All three conditions must hold, so the row stays hidden for a personal meeting ID even when
  // templates are available.
  m_pPanelMeetingtemplate->SetVisible(!m_vecMeetingTemplates.empty() &&
                                      m_bMeetingTemplatesSupported && !m_bUsePMI);
  SetVisibleOf(m_pPanelViewtemplate, false);
  SetVisibleOf(m_pLbTemplateError, false);
  for (const char16_t* szName : {u"normalimage", u"hotimage", u"focusedimage"}) {
    m_pComboMeetingtemplate->SetAttribute(
        szName, u"res = 'g_combox.svg|x0.75' restype = 'KPIMGRES' corner = '8,8,40,8'");
  }
  FitContainerHeight(m_pPanelMeetingtemplate);
  ClearMeetingTemplateCombo();

  auto* pNone = new CListLabelElementUI;
  pNone->SetText(LoadResStringEx(5416).c_str());
  // Each selectable item's tag points to its own heap-allocated record, so it doesn't depend on
  // m_vecMeetingTemplates staying unchanged. The "none" item carries a default-constructed record;
  // the separator and heading get no record here.
  pNone->SetTag(reinterpret_cast<UINT_PTR>(new MeetingTemplateInfo));
  m_pComboMeetingtemplate->Add(pNone);
  m_pComboMeetingtemplate->SelectItem(0, false, false);
  // While a setting change is in progress the remembered index is kept, although the combo itself
  // now shows item 0.
  if (!m_bChangingSetting) {
    m_nTemplateComboIndex = 0;
  }
  auto* pSeparator = new CListMenuElementUI(false);
  pSeparator->SetEnabled(false);
  pSeparator->SetFixedHeight(20);
  m_pComboMeetingtemplate->Add(pSeparator);
  auto* pHeading = new CListMenuElementUI(true);
  pHeading->SetText(LoadResStringEx(5417).c_str());
  pHeading->SetEnabled(false);
  pHeading->SetFont(5);
  pHeading->SetTextColor(0x72727B);
  m_pComboMeetingtemplate->Add(pHeading);
  for (const MeetingTemplateInfo& info : m_vecMeetingTemplates) {
    auto* pItem = new CListLabelElementUI;
    pItem->SetText(info.templateName.c_str());
    pItem->SetTag(reinterpret_cast<UINT_PTR>(new MeetingTemplateInfo(info)));
    m_pComboMeetingtemplate->Add(pItem);
  }
}

// Needs a combo just filled by FillMeetingTemplateCombo, both for the item offset and because an
// unknown template appends an item. With an empty template id the "none" selection stays.
void CDuiSettingWnd::SelectModelMeetingTemplate() {
  CAutoFunTrace trace(u"CDuiSettingWnd::SelectModelMeetingTemplate");
  if (!m_pComboMeetingtemplate || m_strTemplateId.IsEmpty()) {
    return;
  }
  // The combo holds the "none" item, the separator and the heading before the templates.
  constexpr int kFirstTemplateItem = 3;
  auto it = std::find_if(m_vecMeetingTemplates.begin(), m_vecMeetingTemplates.end(),
                         [this](const MeetingTemplateInfo& info) {
                           return info.templateId.CompareNoCase(m_strTemplateId) == 0;
                         });
  if (it != m_vecMeetingTemplates.end()) {
    // Vector position 2 becomes combo item 2 + 3 = 5. The stored name is then refreshed from the
    // list, in case it differs from the model's.
    m_pComboMeetingtemplate->SelectItem(
        kFirstTemplateItem + static_cast<int>(it - m_vecMeetingTemplates.begin()), false, false);
    m_strTemplateName = it->templateName;
  } else {
    // A template the host no longer has is still shown, so the check can name it.
    auto* pRecord = new MeetingTemplateInfo;
    pRecord->templateId = m_strTemplateId;
    pRecord->templateType = m_nTemplateType;
    pRecord->templateName = m_strTemplateName;
    auto* pItem = new CListLabelElementUI;
    pItem->SetText(m_strTemplateName.c_str());
    pItem->SetTag(reinterpret_cast<UINT_PTR>(pRecord));
    m_pComboMeetingtemplate->Add(pItem);
    m_pComboMeetingtemplate->SelectItem(m_pComboMeetingtemplate->GetCount() - 1, false, false);
    // With no templates the fill has hidden the panel, so it must be shown again for the appended
    // item to be seen.
    if (m_vecMeetingTemplates.empty()) {
      SetVisibleOf(m_pPanelMeetingtemplate, true);
    }
  }
  if (m_nTemplateType == 2) {
    SetViewTemplateLink(m_strTemplateId);
    SetVisibleOf(m_pPanelViewtemplate, true);
  }
}

// ---- Tracking fields ----

void CDuiSettingWnd::ClearTrackingFieldRows() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ClearTrackingFieldRows");
  // Destroy runs while the row objects still exist; clearing the vector then releases them.
  for (const auto& pRow : m_vecTrackingRows) {
    pRow->Destroy();
  }
  m_vecTrackingRows.clear();
}

void CDuiSettingWnd::CreateTrackingFieldRows(const std::vector<TrackingField>& vecFields) {
  CAutoFunTrace trace(u"CDuiSettingWnd::CreateTrackingFieldRows");
  ClearTrackingFieldRows();
  for (const TrackingField& field : vecFields) {
    auto pRow = std::make_unique<CTrackingFieldItem>();
    pRow->Create(m_pPanelTracking, field);
    m_vecTrackingRows.push_back(std::move(pRow));
  }
  // The spacer is created once and reused, since clearing the rows doesn't remove it.
  if (!m_pTrackingSpacer && m_pPanelTracking) {
    m_pTrackingSpacer = new CControlUI;
    m_pPanelTracking->Add(m_pTrackingSpacer);
  }
}

void CDuiSettingWnd::FillTrackingFieldRows() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillTrackingFieldRows");
  CreateTrackingFieldRows(m_vecTrackingFields);
  // Rows were created in field order, one per field, so the same index pairs a row with its value;
  // the double bound guards against unequal lengths.
  for (size_t i = 0; i < m_vecTrackingRows.size() && i < m_vecTrackingFields.size(); ++i) {
    m_vecTrackingRows[i]->SetData(m_vecTrackingFields[i]);
  }
}

// ---- Encryption and watermark rows ----
