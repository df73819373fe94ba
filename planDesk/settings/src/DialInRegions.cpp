// Dial-in countries against the join-region rule and the data-centre regions: the conflict
// computation, the country digest and the region summaries.
#include <dui/Controls.h>
#include <dui/PaintManager.h>

#include <algorithm>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

namespace {

// Works out which dial-in countries a meeting can still offer and shows the result, together with
// the join-region rule, in the settings window. ComputeDialInConflicts does the calculation on
// lists passed in. CheckDialInConflicts feeds it the state of the check boxes and
// m_savedRegionPolicy, lets it rewrite m_dialinCountry in place, turns the dropped countries into
// the two conflict flags, and then refreshes the selector, the warnings and the layout.
// UpdateConflictWarnings reads those flags and the digest's visibility, so both must be settled
// before it runs. ResetJoinRegionPolicy reloads the rule from the host's profile.
typedef Jvx::CStringT<char16_t> W;

constexpr size_t kRegionNamesShown = 10;

// Changes a-z only and leaves other characters as they are, so the result does not depend on the
// locale. Data-centre names pass through it so that a plain std::find can match them whatever
// their case.
W UpperAscii(const W& text) {
  W out = text;
  for (size_t i = 0; i < out.GetLength(); ++i) {
    const char16_t c = out[i];
    if (c >= u'a' && c <= u'z') {
      out.SetAt(i, static_cast<char16_t>(c - u'a' + u'A'));
    }
  }
  return out;
}

bool ContainsNoCase(const std::vector<W>& list, const W& value) {
  return std::any_of(list.begin(), list.end(),
                     [&value](const W& item) { return item.CompareNoCase(value) == 0; });
}

}  // namespace

// Returns false without touching dialin or vecConflicts when the host has no profile or the
// catalog is empty. Otherwise allCountries is rebuilt from the whole catalog, so a country can be
// offered again after a setting is undone, while selectedCountries is only ever narrowed: a
// country dropped here does not come back by itself.
bool CDuiSettingWnd::ComputeDialInConflicts(const W& strHostId,
                                            const std::vector<W>& vecCheckedDataCenters,
                                            const std::vector<W>& vecRegionCodes,
                                            int nRegionType,
                                            DialinCountrySetting& dialin,
                                            std::vector<W>& vecConflicts) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ComputeDialInConflicts");
  CUserProfile* profile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(strHostId) : nullptr;
  const CountryCatalog& catalog = m_maximumDialinCountry;
  if (!profile || catalog.maximumDialinCountries.empty()) {
    return false;
  }
  vecConflicts.clear();
  // 2. The countries the join-region rule lets in.
  std::vector<W> allowed;
  for (const W& country : catalog.maximumDialinCountries) {
    const bool listed = ContainsNoCase(vecRegionCodes, country);
    // Type 1 blocks the listed regions and type 0 admits nothing but the listed ones. With the
    // list {US}, type 1 drops US and type 0 keeps US alone; type 0 with an empty list drops
    // everything. Another value, such as the -1 from CheckDialInConflicts, lets every country
    // through.
    if ((nRegionType == 1 && listed) || (nRegionType == 0 && !listed)) {
      continue;
    }
    allowed.push_back(country);
  }
  // 3. Data centres the meeting does not use, and the countries that relied on them.
  std::vector<W> unselected;
  for (const StringPair& option : profile->GetKeyValOptions()) {
    if (!ContainsNoCase(vecCheckedDataCenters, option.first)) {
      unselected.push_back(UpperAscii(option.first));
    }
  }
  // A country served by several unused data centres is added more than once. That is harmless, as
  // the later removal finds nothing the second time.
  std::vector<W> atRisk;
  for (const DcCountries& dc : catalog.pstnDcWithCountries) {
    if (ContainsNoCase(unselected, dc.dcName)) {
      atRisk.insert(atRisk.end(), dc.dcCountries.begin(), dc.dcCountries.end());
    }
  }
  // 4. The data centres that stay.
  std::vector<W> kept;
  // Kept means not unselected, so a catalog data centre that the profile does not list among its
  // options counts as kept.
  for (const DcCountries& dc : catalog.pstnDcWithCountries) {
    const W name = UpperAscii(dc.dcName);
    if (std::find(unselected.begin(), unselected.end(), name) == unselected.end()) {
      kept.push_back(name);
    }
  }
  // 5. A country at risk stays when one group of data centres that serves it is kept whole.
  auto servedByKept = [&catalog, &kept](const W& country) {
    for (const auto& [key, groups] : catalog.pstnCountryWithDCs) {
      if (key.CompareNoCase(country) != 0) {
        continue;
      }
      for (const std::vector<W>& group : groups) {
        // The emptiness test is needed because std::all_of is true for an empty range, which would
        // make an empty group save its country.
        if (!group.empty() && std::all_of(group.begin(), group.end(), [&kept](const W& dc) {
              return std::find(kept.begin(), kept.end(), UpperAscii(dc)) != kept.end();
            })) {
          return true;
        }
      }
    }
    return false;
  };
  for (const W& country : atRisk) {
    if (!servedByKept(country)) {
      allowed.erase(
          std::remove_if(allowed.begin(), allowed.end(),
                         [&country](const W& c) { return c.CompareNoCase(country) == 0; }),
          allowed.end());
    }
  }
  // 6. The offered list, and the selected countries it no longer holds.
  dialin.allCountries = allowed;
  std::vector<W> selected;
  for (const W& country : dialin.selectedCountries) {
    if (ContainsNoCase(allowed, country)) {
      selected.push_back(country);
    } else {
      vecConflicts.push_back(country);
    }
  }
  dialin.selectedCountries = selected;
  return true;
}

// Names one or two selected countries in full. From three on it gives the first name and the
// number of the others, so five selected countries yield the first name and 4.
W CDuiSettingWnd::FormatDialInCountryDigest() {
  const std::vector<W>& selected = m_dialinCountry.selectedCountries;
  const size_t n = selected.size();
  if (n == 0) {
    return LoadResStringEx(5434);
  }
  const W first = m_mapCountryCodeToName[selected[0]];
  if (n == 1) {
    return FormatResString(5148, "s", first.c_str());
  }
  if (n == 2) {
    const W second = m_mapCountryCodeToName[selected[1]];
    return FormatResString(5149, "ss", first.c_str(), second.c_str());
  }
  // The cast makes the count an int, to agree with the "d" in the argument string.
  return FormatResString(5150, "sd", first.c_str(), static_cast<int>(n - 1));
}

W CDuiSettingWnd::FormatJoinRegionText(const RegionPolicySetting& choice, bool bCutLongList) {
  W text = LoadResStringEx(choice.regionType == 0 ? 5423 : 5424);
  for (size_t i = 0; i < choice.selectedRegions.size(); ++i) {
    // Tested before the separator is added, so the dots follow the tenth name directly. A list of
    // exactly ten ends the loop first and gets no dots; one of eleven shows ten names and the
    // dots.
    if (bCutLongList && i == kRegionNamesShown) {
      text += u"...";
      break;
    }
    if (i > 0) {
      text += u", ";
    }
    text += m_mapCountryCodeToName[choice.selectedRegions[i]];
  }
  return text;
}

// Writes the uncut list to the same label as ShowJoinRegionPolicy, so the later of the two calls
// decides what is seen. Unlike that method, it leaves m_regionPolicy alone.
void CDuiSettingWnd::ShowJoinRegionSummary(const RegionPolicySetting& choice) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowJoinRegionSummary");
  DuiLib::CControlUI* label =
      m_pOptionGroupManager ? m_pOptionGroupManager->FindControl(u"lb_approve_or_block") : nullptr;
  if (label) {
    label->SetText(FormatJoinRegionText(choice, false).c_str());
  }
}

void CDuiSettingWnd::ShowJoinRegionPolicy(const RegionPolicySetting& choice) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowJoinRegionPolicy");
  // The rule is stored before the label is looked up, so m_regionPolicy is updated even when the
  // control is absent.
  m_regionPolicy.regionType = choice.regionType;
  m_regionPolicy.selectedRegions = choice.selectedRegions;
  // An empty list shows the prefix alone: no code is ever cut short.
  DuiLib::CControlUI* label =
      m_pOptionGroupManager ? m_pOptionGroupManager->FindControl(u"lb_approve_or_block") : nullptr;
  if (label) {
    label->SetText(FormatJoinRegionText(choice, true).c_str());
  }
}

// Hiding covers all three controls. When showing, m_bPstnEnabled governs the panel alone, and the
// link appears only if there are countries to choose from; without them the digest carries text
// 5450 instead.
void CDuiSettingWnd::UpdateDialInCountrySelector(bool bShow) {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateDialInCountrySelector");
  auto find = [this](const char16_t* name) {
    return m_pOptionGroupManager ? m_pOptionGroupManager->FindControl(name) : nullptr;
  };
  DuiLib::CControlUI* panel = find(u"panel_country_selector");
  DuiLib::CControlUI* digest = find(u"country_digest");
  DuiLib::CControlUI* link = find(u"link_country_select");
  if (!bShow) {
    for (DuiLib::CControlUI* p : {panel, digest, link}) {
      if (p) {
        p->SetVisible(false);
      }
    }
    return;
  }
  const bool hasCountries = !m_dialinCountry.allCountries.empty();
  if (panel) {
    panel->SetVisible(m_bPstnEnabled);
  }
  if (digest) {
    digest->SetVisible(true);
    digest->SetText((hasCountries ? FormatDialInCountryDigest() : LoadResStringEx(5450)).c_str());
  }
  if (link) {
    link->SetVisible(hasCountries);
    // Must follow the digest's SetText, since the link's accessible prefix is copied from the text
    // just set.
    if (digest) {
      settingwnd::SetAccPrefix(link, W(digest->GetText().GetData()));
    }
  }
}

void CDuiSettingWnd::CheckDialInConflicts(DuiLib::CControlUI* pSource) {
  CAutoFunTrace trace(u"CDuiSettingWnd::CheckDialInConflicts");
  const W strHostId = GetSelectedScheduleForUser();
  CUserProfile* profile = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(strHostId) : nullptr;
  if (m_maximumDialinCountry.maximumDialinCountries.empty() || !m_pCountryDigest ||
      !m_pChkApproveOrBlock || !profile || profile->GetTspAccountCount() >= 1) {
    return;
  }
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  // Stays empty when the additional-regions box is off, whatever the rows say; each data centre in
  // the profile's options then counts as unselected.
  std::vector<W> checkedDataCenters;
  if (m_pChkAdditionalDcRegions && m_pChkAdditionalDcRegions->GetCheck()) {
    for (const DataCenterRegionRow& row : m_vecDataCenterRows) {
      if (row.pCheck && row.pCheck->GetCheck()) {
        checkedDataCenters.push_back(row.strCode);
      }
    }
  }
  // An unticked box passes -1, which matches neither rule type, so the saved region list has no
  // effect.
  const int regionType = m_pChkApproveOrBlock->GetCheck() ? m_savedRegionPolicy.regionType : -1;
  std::vector<W> conflicts;
  // The result can be ignored: the profile and catalog were checked above, and conflicts starts
  // empty. As m_dialinCountry is narrowed in place, conflicts holds just the countries dropped by
  // this call.
  ComputeDialInConflicts(strHostId, checkedDataCenters, m_savedRegionPolicy.selectedRegions,
                         regionType, m_dialinCountry, conflicts);
  const bool digestVisible = m_pCountryDigest->IsVisible();
  if (!conflicts.empty()) {
    // The control that triggered the check takes the blame. Any source other than the
    // approve-or-block box, null included, raises the data-centre flag.
    if (pSource == m_pChkApproveOrBlock) {
      m_bRegionConflict = true;
    } else {
      m_bDataCenterConflict = true;
    }
  }
  UpdateDialInCountrySelector(digestVisible);
  // The refreshed digest is what a screen reader should hear about.
  if (!conflicts.empty() && pSource && m_pCountryDigest->IsVisible() &&
      W(m_pCountryDigest->GetText().GetData()) == LoadResStringEx(5434)) {
    // Reached only when the drop left no country selected while some are still offered. Going from
    // three countries to one changes the digest but is not announced.
    if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
      pCenter->AccNotify(LoadResStringEx(5434), true);
    }
  }
  UpdateConflictWarnings();
  UpdateContinueButton();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
}

void CDuiSettingWnd::UpdateConflictWarnings() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateConflictWarnings");
  const bool expanded = settingwnd::IsVisibleOf(m_pBtnLess);
  const bool digest = settingwnd::IsVisibleOf(m_pCountryDigest);
  // The region warning also needs client capability 28; the data-centre warning does not.
  const bool regionShown = expanded && digest && m_bRegionConflict && ClientSupportsCapability28();
  settingwnd::SetVisibleOf(m_pPanelAllowdenyConflictWarning, regionShown);
  settingwnd::SetVisibleOf(m_pPanelDcConflictWarning, expanded && digest && m_bDataCenterConflict);
  // The rest only sizes the region warning. A group width of zero or less gives nothing to wrap
  // the text against, so the heights keep their earlier values.
  if (!regionShown || !m_pGroupMeetingOption || m_pGroupMeetingOption->GetWidth() <= 0 ||
      !m_pLbAllowdenyConflictWarning || !m_pPanelAllowdenyConflictWarning || !m_pPM) {
    return;
  }
  DuiLib::CTextUI* label = m_pLbAllowdenyConflictWarning;
  const RECT textPad = label->GetTextPadding();
  const RECT pad = label->GetPadding();
  // The text wraps in what remains of the group's width after the label's own insets and the
  // scaled 52 units, so the height below is right only for this width.
  const int width = m_pGroupMeetingOption->GetWidth() - textPad.left - textPad.right - pad.left -
                    pad.right - settingwnd::ToPixels(m_pPM, 52);
  if (width <= 0) {
    return;
  }
  const SIZE size =
      DuiLib::CRenderEngine::NewGetTextSize(m_pPM->GetPaintDC(), m_pPM, RECT{0, 0, width, 9999},
                                            label->GetText(), label->GetFont(), DT_WORDBREAK);
  // Measured in pixels, set in the setters' logical units.
  const int height = static_cast<int>(size.cy) + textPad.top + textPad.bottom;
  // The label holds the text and its text padding; the panel adds the label's outer padding. For
  // text 40 pixels high with insets of 2 and 2, then 5 and 5, that is 44 and 54 before conversion.
  label->SetFixedHeight(settingwnd::ToLayoutUnits(m_pPM, height));
  m_pPanelAllowdenyConflictWarning->SetFixedHeight(
      settingwnd::ToLayoutUnits(m_pPM, height + pad.top + pad.bottom));
}

void CDuiSettingWnd::UpdateJoinRegionVisibility() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateJoinRegionVisibility");
  CUserProfile* profile =
      g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(GetSelectedScheduleForUser()) : nullptr;
  if (!profile) {
    return;
  }
  // The option is withheld when the profile locks it off. Locked on, it is still shown, though
  // ResetJoinRegionPolicy disables the box.
  const bool offered =
      (!profile->IsAllowDenyRegionLocked() || profile->IsAllowDenyRegionOnByDefault()) &&
      ClientSupportsCapability28();
  const bool expanded = settingwnd::IsVisibleOf(m_pBtnLess);
  settingwnd::SetVisibleOf(m_pChkApproveOrBlock, expanded && offered);
  const bool rows = expanded && offered && settingwnd::Checked(m_pChkApproveOrBlock);
  settingwnd::SetVisibleOf(m_pPanelRegionEditor, rows);
  settingwnd::SetVisibleOf(m_pLbApproveOrBlock, rows);
}

void CDuiSettingWnd::ResetJoinRegionPolicy() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ResetJoinRegionPolicy");
  CUserProfile* profile =
      g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(GetSelectedScheduleForUser()) : nullptr;
  if (!profile || !m_pPersonalMeetingId || !m_pChkApproveOrBlock || !m_pLbApproveOrBlock) {
    return;
  }
  for (DuiLib::CControlUI* p : {static_cast<DuiLib::CControlUI*>(m_pPanelAllowdenyConflictWarning),
                                static_cast<DuiLib::CControlUI*>(m_pLbAllowdenyConflictWarning)}) {
    if (p) {
      p->SetFixedWidth(0);
    }
  }
  m_savedRegionPolicy.regionType = 0;
  m_savedRegionPolicy.selectedRegions.clear();
  // Both flags are cleared before UpdateConflictWarnings, which then hides the two warning panels.
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  UpdateConflictWarnings();
  m_pChkApproveOrBlock->SetEnabled(!profile->IsAllowDenyRegionLocked());
  // The box must be set before UpdateJoinRegionVisibility, which reads it to decide whether the
  // editor and label rows appear.
  m_pChkApproveOrBlock->SetCheck(profile->IsAllowDenyRegionOnByDefault(), false);
  UpdateJoinRegionVisibility();
  m_regionPolicy = profile->GetRegionPolicy();
  // CheckDialInConflicts reads the saved copy, not m_regionPolicy, so the profile's rule has to be
  // stored in both.
  m_savedRegionPolicy.regionType = m_regionPolicy.regionType;
  m_savedRegionPolicy.selectedRegions = m_regionPolicy.selectedRegions;
  ShowJoinRegionPolicy(m_savedRegionPolicy);
}
