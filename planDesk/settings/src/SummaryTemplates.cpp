// The meeting-summary template row of the settings window: the template-list request and its
// answer, the combo and its items, the row's visibility, the icon batches and the settings page.
#include <json/reader.h>
#include <json/value.h>

#include <dui/Container.h>
#include <dui/Controls.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>

#include <memory>
#include <sstream>

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/PluginImpHelper.h"
#include "common/ServiceUrl.h"
#include "common/ShellOpen.h"
#include "common/WLog.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"
#include "settings/SummaryTemplateComboItem.h"

namespace {

typedef Jvx::CStringT<char16_t> W;

constexpr int kItemHeight = 44;
constexpr int kIconSize = 24;
constexpr DWORD kDescriptionColor = 0xFF6E7680;

// Template ids that differ only in case count as the same id, whether they come from the saved
// choice, the default or the list.
bool SameId(const W& a, const W& b) {
  return a.CompareNoCase(b) == 0;
}

// A value of the query, percent-encoded so that it cannot add or change a parameter.
W QueryValue(const W& value) {
  const Jvx::CWideToUtf8 utf8(value);
  return W(Jvx::CUtf8ToWide(UrlEncode(std::string(utf8.c_str(), utf8.GetLength()))));
}

// The argument is const, so looking up a missing key gives the null value instead of inserting
// one. The isObject() test comes first because JsonCpp rejects a key lookup on an array or a
// string. A missing member, a number or a null all end as an empty string, which callers treat as
// "not given".
W JsonText(const Json::Value& object, const char* szKey) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  return v.isString() ? W(Jvx::CUtf8ToWide(v.asString().c_str())) : W();
}

}  // namespace

// Paints the text that CreateTemplateComboItem put on the item itself, not its child labels, with
// the font, padding and style of the owning list. An item that has no text, owner, manager or list
// info paints nothing.
void CMeetingSummaryTemplateComboItem::DrawItemText(HDC hDC, const RECT& rcItem) {
  CAutoFunTrace trace(u"CMeetingSummaryTemplateComboItem::DrawItemText");
  const DuiLib::CDuiString text = GetText();
  DuiLib::IListOwnerUI* owner = GetOwner();
  DuiLib::CPaintManagerUI* manager = GetManager();
  if (text.IsEmpty() || !owner || !manager) {
    return;
  }
  DuiLib::TListInfoUI* info = owner->GetListInfo();
  if (!info) {
    return;
  }
  DWORD color = info->dwTextColor;
  if (DuiLib::CPaintManagerUI::IsHighContrast()) {
    // High contrast takes precedence over the skin's colours for enabled and disabled items alike;
    // the skin's disabled colour is used only outside that mode.
    color = DuiLib::CPaintManagerUI::GetHighContrastColor(IsEnabled() ? 0 : 1);
    // The palette's text on the palette's ground: the skin's combo frame is white. Its border
    // stays in view above and below.
    const int nBorder = manager->ScaleForDpi(1);
    DuiLib::CRenderEngine::DrawColor(
        hDC, RECT{rcItem.left, rcItem.top + nBorder, rcItem.right, rcItem.bottom - nBorder},
        DuiLib::CPaintManagerUI::GetHighContrastColor(2));
  } else if (!IsEnabled()) {
    color = info->dwDisabledTextColor;
  }
  RECT rc = rcItem;
  rc.left += info->rcTextPadding.left;
  rc.top += info->rcTextPadding.top;
  rc.right -= info->rcTextPadding.right;
  rc.bottom -= info->rcTextPadding.bottom;
  // The two flags are added to the list's own style, so a long template name stays on one line and
  // ends in an ellipsis.
  DuiLib::CRenderEngine::DrawText(hDC, manager, rc, text.GetData(), color, info->iFont,
                                  info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Looks the row's controls up by name. A null manager, an unknown name or a control of another
// class leaves the pointer null, which is why the other methods test these pointers before use.
void CDuiSettingWnd::BindSummaryTemplateControls(DuiLib::CPaintManagerUI* pManager) {
  CAutoFunTrace trace(u"CDuiSettingWnd::BindSummaryTemplateControls");
  m_pOptionGroupManager = pManager;
  // The result is a void pointer, so the interface name passed here and the type in the
  // static_cast at the call must name the same class. Changing one without the other compiles but
  // gives a wrongly typed pointer.
  auto find = [pManager](const char16_t* name, const char16_t* iface) -> void* {
    DuiLib::CControlUI* p = pManager ? pManager->FindControl(name) : nullptr;
    return p ? p->GetInterface(iface) : nullptr;
  };
  m_pVlSummaryTemplate = static_cast<DuiLib::CVerticalLayoutUI*>(
      find(u"vl_meeting_summary_template", u"VerticalLayout"));
  m_pLbSummaryTemplate =
      static_cast<DuiLib::CLabelUI*>(find(u"lb_meeting_summary_template", u"Label"));
  m_pComboSummaryTemplate =
      static_cast<DuiLib::CComboUI*>(find(u"combo_meeting_summary_template", u"Combo"));
  m_pBtnChangeDefaultSummaryTemplate =
      static_cast<DuiLib::CButtonUI*>(find(u"btn_change_default_summary_template", u"Button"));
  m_pOptEndToEndEncryption =
      static_cast<DuiLib::COptionUI*>(find(u"end_to_end_encryption", u"Option"));
}

// The download thread asks the downloader about its job's number between files and between blocks
// of a file. A new number therefore marks the work begun for an earlier list as outdated, without
// waiting for the thread.
void CDuiSettingWnd::RaiseIconBatch() {
  ++m_nIconBatchId;
  m_pIconDownloader->SetCurrentBatch(m_nIconBatchId);
}

// Sends at most one request at a time and none once a list is loaded. bForce overrides only the
// outstanding request: with a loaded list, even a forced call returns at once.
void CDuiSettingWnd::EnsureMeetingSummaryTemplateListLoaded(bool bForce) {
  CAutoFunTrace trace(u"CDuiSettingWnd::EnsureMeetingSummaryTemplateListLoaded");
  if (m_bSummaryTemplatesLoaded || (m_bSummaryTemplatesRequested && !bForce) ||
      !m_bMeetingSummaryTemplateSupported) {
    return;
  }
  // Returns before the requested flag is set, so a later call can try again once the service
  // exists.
  if (!g_pToviService) {
    CONSOLE_LOG(0) << u"[EnsureMeetingSummaryTemplateListLoaded] g_pToviService is NULL";
    return;
  }
  const W meeting = m_strMeetingKey.IsEmpty() ? W(u"0") : m_strMeetingKey;
  const W language = m_strLanguage.IsEmpty() ? GetDefaultLanguage() : m_strLanguage;
  W query;
  query.Format(u"meetingNumber=%s&scheduleForUserId=%s&lang=%s", QueryValue(meeting).c_str(),
               QueryValue(m_hostInfo.hostId).c_str(), QueryValue(language).c_str());
  // Set before the request goes out: ToviFeedback clears it, and an answer delivered inside
  // SendRequest would otherwise be followed by a flag that stays set and blocks later unforced
  // requests.
  m_bSummaryTemplatesRequested = true;
  CONSOLE_LOG(2) << u"[EnsureMeetingSummaryTemplateListLoaded] Requesting template list";
  g_pToviService->SendRequest(kToviRequestWebService, query, this);
}

// Takes the answer to the request sent by EnsureMeetingSummaryTemplateListLoaded, replaces the
// template list and then refreshes icons, combo and visibility. Text that is null or does not
// parse returns early and leaves the previous list and icon batch as they were.
void CDuiSettingWnd::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ToviFeedback");
  if (nAction != 16) {
    return;
  }
  // Cleared before the text is examined, so that an unusable answer does not block the next
  // request.
  m_bSummaryTemplatesRequested = false;
  if (!szText) {
    CONSOLE_LOG(0) << u"[ToviFeedback] Meeting summary template list params is NULL";
    return;
  }
  // The answer is outside input: every member is type-checked before it is read, and nothing
  // of the JSON library may escape into the request service's timer.
  try {
    const Jvx::CWideToUtf8 converted(szText);
    const std::string utf8(converted.c_str(), converted.GetLength());
    Json::Value root;
    if (!ParseStrictJsonText(utf8, root)) {
      CONSOLE_LOG(0) << u"[ToviFeedback] Failed to parse meeting summary template list JSON";
      return;
    }
    // Only now, with the text parsed, is the old list given up. The icon batch is raised with it
    // because a running download was started for the entries being dropped.
    m_vecSummaryTemplates.clear();
    RaiseIconBatch();
    const Json::Value& none = Json::Value::nullSingleton();
    // root is not const, so root[key] would insert a missing key and would fail on an array. The
    // two tests prevent both and give a null value, which the type checks below turn down.
    auto member = [&root, &none](const char* key) -> const Json::Value& {
      return root.isObject() && root.isMember(key) ? root[key] : none;
    };
    // Only a JSON true counts; the string "true" or the number 1 is read as false.
    const bool status = member("status").isBool() && member("status").asBool();
    const Json::Value& http = member("httpCode");
    // httpCode and errorCode affect the log alone. Whether the list is taken depends on status and
    // templates: an answer with httpCode 403, status true and an array is still loaded.
    if (http.isInt()) {
      const int code = http.asInt();
      if (code == 401) {
        CONSOLE_LOG(0)
            << u"[ToviFeedback] Meeting summary template list auth/session invalid, http=401";
      } else if (code == 403) {
        CONSOLE_LOG(0)
            << u"[ToviFeedback] Meeting summary template list permission denied, http=403";
      } else if (code != 0 && code != 200) {
        CONSOLE_LOG(0) << u"[ToviFeedback] [TROUBLESHOOT] unexpected httpCode=" << code;
      }
    }
    const Json::Value& error = member("errorCode");
    if (error.isInt()) {
      const int code = error.asInt();
      if (code != 0 && code != 401 && code != 403) {
        CONSOLE_LOG(0) << u"[ToviFeedback] [TROUBLESHOOT] unknown errorCode=" << code;
      }
    }
    const Json::Value& templates = member("templates");
    if (status && templates.isArray()) {
      // An empty array counts as loaded too, so it is not requested again; the combo then falls
      // back to showing a known name.
      m_bSummaryTemplatesLoaded = true;
      Json::ArrayIndex count = templates.size();
      if (count > kMaxSummaryTemplates) {
        CONSOLE_LOG(0) << u"[ToviFeedback] template list truncated from " << count << u" to "
                       << kMaxSummaryTemplates;
        count = kMaxSummaryTemplates;
      }
      for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& item = templates[i];
        if (!item.isObject() || !item["id"].isString()) {
          continue;
        }
        SummaryTemplateInfo info;
        info.id = JsonText(item, "id");
        // An unusable entry is left out, not shortened, so positions in m_vecSummaryTemplates can
        // differ from those in the answer. If entry 1 of 0 to 2 is dropped, entry 2 gets position
        // 1. The combo follows the vector's positions.
        if (info.id.IsEmpty() || info.id.GetLength() > kMaxSummaryTemplateIdLength) {
          continue;
        }
        info.name = JsonText(item, "name");
        info.description = JsonText(item, "description");
        info.iconUrl = JsonText(item, "iconUrl");
        // In this combo the flag reaches only the log; the preselection goes by
        // m_strProfileDefaultTemplateId.
        info.isDefault = item["isDefault"].isBool() && item["isDefault"].asBool();
        m_vecSummaryTemplates.push_back(info);
      }
      // The first non-empty value wins, and only while no default id is known. With "" under the
      // first key and "T7" under the second, T7 is taken; an id already held is not replaced by
      // either.
      for (const char* key : {"defaultTemplateId", "defaultMeetingSummaryTemplateId"}) {
        if (!member(key).isString()) {
          continue;
        }
        const W value = JsonText(root, key);
        CONSOLE_LOG(2) << u"[ToviFeedback] list " << key << u"=" << value;
        if (m_strProfileDefaultTemplateId.IsEmpty() && !value.IsEmpty()) {
          m_strProfileDefaultTemplateId = value;
        }
      }
      CONSOLE_LOG(2) << u"[ToviFeedback] template list loaded count="
                     << m_vecSummaryTemplates.size() << u" profileDefaultId="
                     << m_strProfileDefaultTemplateId << u" savedId="
                     << m_strMeetingSummaryTemplateId;
    } else {
      m_bSummaryTemplatesLoaded = false;
      CONSOLE_LOG(2) << u"[ToviFeedback] Meeting summary template list empty or status=false";
    }
  } catch (const std::exception& e) {
    CONSOLE_LOG(0) << u"[ToviFeedback] template list not taken: " << e.what();
    return;
  }
  // The order matters: the cached paths must be set before the items are built, since each item
  // reads its path, and before the download starts, since that fetches only entries without one.
  // The combo is filled here directly because the visibility update fills it only when the row is
  // shown.
  ApplyCachedTemplateIcons();
  PopulateMeetingSummaryTemplateCombo();
  UpdateMeetingSummaryTemplateVisibility();
  StartMeetingSummaryTemplateIconDownload();
}

// Builds one row with the icon on the left and the name above the description. The caller takes
// the returned item and hands it to the combo; the inner controls belong to the containers they
// are added to.
CMeetingSummaryTemplateComboItem* CDuiSettingWnd::CreateTemplateComboItem(
    const SummaryTemplateInfo& info,
    unsigned nPosition) {
  CAutoFunTrace trace(u"CDuiSettingWnd::CreateTemplateComboItem");
  auto* item = new CMeetingSummaryTemplateComboItem;
  // A template without a name is shown by its id, so the item never has empty text.
  const W text = info.name.IsEmpty() ? info.id : info.name;
  W tooltip = text;
  if (!info.description.IsEmpty()) {
    tooltip += u"\r\n";
    tooltip += info.description;
  }
  item->SetFixedHeight(kItemHeight);
  // The children are closed to the mouse here and below, so that hovering and clicking reach the
  // item, which holds the tooltip and is what gets selected.
  item->SetMouseChildEnabled(false);
  // The labels below show the name in the list, but DrawItemText reads the item's own text, so
  // both have to be set.
  item->SetText(text.c_str());
  item->SetToolTip(tooltip.c_str());
  item->SetTag(nPosition);

  auto* row = new DuiLib::CHorizontalLayoutUI;
  row->SetFixedHeight(kItemHeight);
  row->SetMouseEnabled(false);
  row->SetInset(RECT{8, 6, 8, 6});
  row->SetChildPadding(8);
  item->Add(row);

  auto* icon = new DuiLib::CControlUI;
  icon->SetFixedWidth(kIconSize);
  icon->SetFixedHeight(kIconSize);
  icon->SetMouseEnabled(false);
  // The file is checked again because it may have gone since the path was stored. Without a
  // picture the control keeps its fixed width, so the names stay aligned.
  if (IsExistingFile(info.localIconPath)) {
    W image;
    image.Format(u"file='%s' dest='0,0,%d,%d'", info.localIconPath.c_str(), kIconSize, kIconSize);
    icon->SetBkImage(image.c_str());
  }
  row->Add(icon);

  auto* texts = new DuiLib::CVerticalLayoutUI;
  texts->SetMouseEnabled(false);
  row->Add(texts);
  auto label = [](const W& value, int height) {
    auto* l = new DuiLib::CLabelUI;
    l->SetFont(1);
    l->SetAttribute(u"endellipsis", u"true");
    l->SetAttribute(u"align", u"left");
    l->SetMouseEnabled(false);
    l->SetFixedHeight(height);
    l->SetText(value.c_str());
    return l;
  };
  texts->Add(label(text, 18));
  if (!info.description.IsEmpty()) {
    DuiLib::CLabelUI* description = label(info.description, 16);
    description->SetTextColor(kDescriptionColor);
    texts->Add(description);
  }
  return item;
}

// Rebuilds the items and chooses the selection: the saved id first, then the profile's default,
// otherwise none. With the list A, B and default A, saved B selects 1, while a saved id that is
// not in the list selects 0 and is replaced by A. Without a usable list, a single item shows the
// known name.
void CDuiSettingWnd::PopulateMeetingSummaryTemplateCombo() {
  CAutoFunTrace trace(u"CDuiSettingWnd::PopulateMeetingSummaryTemplateCombo");
  DuiLib::CComboUI* combo = m_pComboSummaryTemplate;
  if (!combo) {
    return;
  }
  combo->RemoveAll();
  int selected = -1;
  if (m_bSummaryTemplatesLoaded && !m_vecSummaryTemplates.empty()) {
    for (size_t i = 0; i < m_vecSummaryTemplates.size(); ++i) {
      const SummaryTemplateInfo& t = m_vecSummaryTemplates[i];
      // One item is added per entry and none is skipped, so the combo index equals the vector
      // index. OnMeetingSummaryTemplateChosen depends on that.
      combo->Add(CreateTemplateComboItem(t, static_cast<unsigned>(i)));
      if (!m_strMeetingSummaryTemplateId.IsEmpty() && SameId(m_strMeetingSummaryTemplateId, t.id)) {
        selected = static_cast<int>(i);
      }
      // Remembered for later fills without a list, where it stands in when no saved name exists. A
      // nameless default leaves the earlier name in place.
      if (SameId(m_strProfileDefaultTemplateId, t.id) && !t.name.IsEmpty()) {
        m_strDefaultTemplateName = t.name;
      }
    }
    if (selected < 0 && !m_strProfileDefaultTemplateId.IsEmpty()) {
      for (size_t i = 0; i < m_vecSummaryTemplates.size(); ++i) {
        if (SameId(m_strProfileDefaultTemplateId, m_vecSummaryTemplates[i].id)) {
          selected = static_cast<int>(i);
          break;
        }
      }
    }
    if (selected >= 0) {
      // Writes the outcome back, so after a fallback the saved choice really is the default, with
      // the spelling used in the list.
      m_strMeetingSummaryTemplateId = m_vecSummaryTemplates[selected].id;
      m_strMeetingSummaryTemplateName = m_vecSummaryTemplates[selected].name;
    } else {
      // Nothing matched: the saved id and name stay untouched, no item is selected, and the log
      // lists what was offered.
      CONSOLE_LOG(2) << u"[PopulateMeetingSummaryTemplateCombo] no match for defaultId="
                     << m_strProfileDefaultTemplateId << u" savedId="
                     << m_strMeetingSummaryTemplateId << u" listCount="
                     << m_vecSummaryTemplates.size();
      for (size_t i = 0; i < m_vecSummaryTemplates.size(); ++i) {
        const SummaryTemplateInfo& t = m_vecSummaryTemplates[i];
        CONSOLE_LOG(2) << u"[PopulateMeetingSummaryTemplateCombo] list[" << i << u"] id=" << t.id
                       << u" name=" << t.name << u" isDefault=" << (t.isDefault ? 1 : 0);
      }
    }
  } else {
    const W text = m_strMeetingSummaryTemplateName.IsEmpty() ? m_strDefaultTemplateName
                                                             : m_strMeetingSummaryTemplateName;
    if (!text.IsEmpty()) {
      // A placeholder with no entry behind it. Choosing it changes nothing, because
      // OnMeetingSummaryTemplateChosen returns when the list is not loaded or the index is beyond
      // its end.
      auto* item = new DuiLib::CListLabelElementUI;
      item->SetText(text.c_str());
      item->SetToolTip(text.c_str());
      item->SetTag(0);
      combo->Add(item);
      selected = 0;
    }
  }
  if (selected >= 0) {
    // Selects without a notification, so that filling the combo is not taken for a choice by the
    // user.
    combo->SelectItemWithoutNotify(selected, false, false);
    CONSOLE_LOG(2) << u"[PopulateMeetingSummaryTemplateCombo] selectedIndex=" << selected << u" id="
                   << m_strMeetingSummaryTemplateId << u" name=" << m_strMeetingSummaryTemplateName
                   << u" defaultId=" << m_strProfileDefaultTemplateId;
  }
}

// Decides whether the row is shown, then whether it can be used, and brings its content up to
// date. It can be called repeatedly: a loaded or already requested list is not requested again.
void CDuiSettingWnd::UpdateMeetingSummaryTemplateVisibility() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateMeetingSummaryTemplateVisibility");
  if (!m_pVlSummaryTemplate || !m_pComboSummaryTemplate) {
    return;
  }
  const bool e2ee = m_pOptEndToEndEncryption && m_pOptEndToEndEncryption->IsSelected();
  const bool restricted = IsPrivateModeRestricted();
  // Private mode hides the row only if summaries are not allowed in it; restricted mode with
  // summaries allowed leaves the row visible.
  const bool disableForPrivate = restricted && !IsMeetingSummaryAllowedInPrivateMode();
  const bool show = m_bMeetingSummaryTemplateSupported && m_bAutoMeetingSummarySupported && !e2ee &&
                    !disableForPrivate;
  CONSOLE_LOG(2) << u"[UpdateMeetingSummaryTemplateVisibility] show=" << show << u" support="
                 << m_bMeetingSummaryTemplateSupported << u" hasDefaultId="
                 << !m_strProfileDefaultTemplateId.IsEmpty() << u" supportAutoSummary="
                 << m_bAutoMeetingSummarySupported << u" e2ee=" << e2ee << u" private="
                 << restricted << u" disableSummaryForPrivate=" << disableForPrivate;
  m_pVlSummaryTemplate->SetVisible(show);
  if (m_pLbSummaryTemplate) {
    m_pLbSummaryTemplate->SetVisible(show);
  }
  m_pComboSummaryTemplate->SetVisible(show);
  if (m_pBtnChangeDefaultSummaryTemplate) {
    // Stricter than the row itself: a locked template keeps the combo in view but disabled, while
    // this button disappears.
    m_pBtnChangeDefaultSummaryTemplate->SetVisible(show && !m_bMeetingSummaryTemplateLocked &&
                                                   IsHostIdEmpty());
  }
  if (show) {
    const bool enabled = !m_bOccurrence && !m_bMeetingSummaryTemplateLocked;
    if (m_pLbSummaryTemplate) {
      m_pLbSummaryTemplate->SetEnabled(enabled);
    }
    m_pComboSummaryTemplate->SetEnabled(enabled);
    // Filled before the request, so the row shows a known name while the answer is on its way.
    PopulateMeetingSummaryTemplateCombo();
    EnsureMeetingSummaryTemplateListLoaded(false);
  } else if (m_bMeetingSummaryTemplateSupported && m_bAutoMeetingSummarySupported && !e2ee &&
             disableForPrivate) {
    // Hidden by private mode alone: the list is ready when private mode is switched off.
    EnsureMeetingSummaryTemplateListLoaded(false);
  }
}

// Also empties the path of an entry whose file has gone, which makes
// StartMeetingSummaryTemplateIconDownload fetch it again. A refused icon address gives an empty
// cache path and so no icon.
void CDuiSettingWnd::ApplyCachedTemplateIcons() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyCachedTemplateIcons");
  for (SummaryTemplateInfo& t : m_vecSummaryTemplates) {
    const W path = GetTemplateIconCachePath(t.id, t.iconUrl);
    t.localIconPath = IsExistingFile(path) ? path : W();
  }
}

// Collects the entries that still have no icon file into one job for the download thread. The job
// carries copies of what the thread needs, because the list may be replaced while it runs.
void CDuiSettingWnd::StartMeetingSummaryTemplateIconDownload() {
  CAutoFunTrace trace(u"CDuiSettingWnd::StartMeetingSummaryTemplateIconDownload");
  if (!m_bSummaryTemplatesLoaded || m_vecSummaryTemplates.empty()) {
    return;
  }
  const W folder = GetTemplateIconCacheFolder();
  // Finished icons are moved into this folder, so it is created before any job is handed over.
  if (folder.IsEmpty() || !CreateFolderPath(folder)) {
    CONSOLE_LOG(0)
        << u"[StartMeetingSummaryTemplateIconDownload] Failed to create icon cache directory";
    return;
  }
  auto job = std::make_unique<TemplateIconDownloadJob>();
  job->hWnd = GetHWND();
  job->nBatchId = m_nIconBatchId;
  for (const SummaryTemplateInfo& t : m_vecSummaryTemplates) {
    if (!t.localIconPath.IsEmpty()) {
      continue;
    }
    const W path = GetTemplateIconCachePath(t.id, t.iconUrl);
    // Empty when the id is empty or the icon address is not allowed; such a template is left out
    // and keeps a blank icon.
    if (!path.IsEmpty()) {
      job->vecItems.emplace_back(t.iconUrl, path);
    }
  }
  if (job->vecItems.empty()) {
    return;
  }
  // Must precede Start, since the thread compares its job's number before the first file.
  m_pIconDownloader->SetCurrentBatch(m_nIconBatchId);
  if (!m_pIconDownloader->Start(std::move(job))) {
    CONSOLE_LOG(0)
        << u"[StartMeetingSummaryTemplateIconDownload] Failed to start icon download thread";
  }
}

// The message says only that a batch has ended, not what succeeded, so the files themselves are
// checked. A late message from an older batch needs no filter, because the paths are worked out
// from the current list.
void CDuiSettingWnd::OnTemplateIconsDownloaded() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnTemplateIconsDownloaded");
  if (!m_bSummaryTemplatesLoaded || m_vecSummaryTemplates.empty()) {
    return;
  }
  bool changed = false;
  for (SummaryTemplateInfo& t : m_vecSummaryTemplates) {
    const W path = GetTemplateIconCachePath(t.id, t.iconUrl);
    if (IsExistingFile(path) && path.CompareNoCase(t.localIconPath) != 0) {
      t.localIconPath = path;
      changed = true;
    }
  }
  // Rebuilding discards every item, so it is done only when a new icon turned up. The user's
  // choice survives because it is found again by its saved id.
  if (changed) {
    PopulateMeetingSummaryTemplateCombo();
  }
}

void CDuiSettingWnd::OnChangeDefaultSummaryTemplate() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnChangeDefaultSummaryTemplate");
  W url = m_strSummarySettingLink;
  if (CUserProfile* profile = HostProfile()) {
    // The profile's link replaces the stored one even when it is empty; the stored link serves
    // only when there is no host profile.
    url = profile->GetMeetingSummarySettingLink();
    m_strSummarySettingLink = url;
  }
  if (url.IsEmpty() || url.GetLength() < 8 || W(url, 8).CompareNoCase(u"https://") != 0) {
    CONSOLE_LOG(0)
        << u"[OnChangeDefaultSummaryTemplate] default summary template URL is empty or not https";
    return;
  }
  W host;
  // The link must pass all three tests before it is opened: GetHttpsUrlHost refuses an "@" in the
  // host part and any port but 443, then the host is checked, then the link as a whole.
  if (GetHttpsUrlHost(url, host) && IsAllowedServiceUrl(host) &&
      CUserProfile::IsAllowedWebLink(url)) {
    CONSOLE_LOG(2) << u"[OnChangeDefaultSummaryTemplate] url=" << url;
    OpenByType(1, url);
  } else {
    CONSOLE_LOG(0)
        << u"[OnChangeDefaultSummaryTemplate] default summary template URL host is not allowed";
  }
}

void CDuiSettingWnd::OnMeetingSummaryTemplateChosen() {
  CAutoFunTrace trace(u"CDuiSettingWnd::OnMeetingSummaryTemplateChosen");
  if (!m_pComboSummaryTemplate || !m_bSummaryTemplatesLoaded) {
    return;
  }
  const int selected = m_pComboSummaryTemplate->GetCurSel();
  // Covers both no selection (-1) and the placeholder item, which has index 0 while the list is
  // empty.
  if (selected < 0 || static_cast<size_t>(selected) >= m_vecSummaryTemplates.size()) {
    return;
  }
  // The id is what the next fill of the combo searches for, so storing it keeps the choice across
  // rebuilds.
  m_strMeetingSummaryTemplateId = m_vecSummaryTemplates[selected].id;
  m_strMeetingSummaryTemplateName = m_vecSummaryTemplates[selected].name;
}
