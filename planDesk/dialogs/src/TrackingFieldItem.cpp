// A tracking-field row of the settings window.

#include "dialogs/TrackingFieldItem.h"

#include <common/AutoFunTrace.h>
#include <common/NextToken.h>
#include <common/ResourceLoader.h>

using W = Jvx::CStringT<char16_t>;

namespace {

// Builds one settings row from a name label, an editable combo box with preset values and, for
// optional fields, a marker. Create assembles the controls and keeps a copy of the field in
// m_field. GetData reads the combo text back into that copy, SetData replaces the copy and the
// text, and IsValid checks that a required field has an entry. Destroy takes the row out of its
// parent and clears the control pointers, which the other public methods test before they touch a
// control.
const char16_t kComboStyle[] =
    u"padding=\"39,0,0,0\" font=\"1\" itemfont=\"1\" width=\"340\" height=\"24\" align=\"left\" "
    u"valign=\"center\" textpadding=\"4,0,25,0\" "
    u"normalimage=\"res='g_combox.svg|x0.75' restype='KPIMGRES' corner='8,8,40,8'\" "
    u"hotimage=\"res = 'g_combox.svg?hot.24' restype = 'KPIMGRES' corner = '8,8,40,8'\" "
    u"focusedimage=\"res = 'g_combox.svg?focus.24' restype = 'KPIMGRES' corner = '8,8,40,8'\" "
    u"disabledimage=\"res = 'g_combox.svg?disable.24' restype = 'KPIMGRES' corner = "
    u"'8,8,40,8'\" "
    u"dropboxsize=\"0,250\" itemtextpadding=\"10,2,13,2\" editable=\"true\" visible=\"true\" "
    u"itemtextcolor=\"#FF232333\" itemhottextcolor=\"#FFFFFFFF\" "
    u"itemselectedtextcolor=\"#FFFFFFFF\" itemselectedbkcolor=\"#FF0E71EB\" "
    u"itemhotbkcolor=\"#FF0E71EB\"";
const char16_t kDropBoxStyle[] = u"bordercolor=\"#FFF7F7FA\"";
const char16_t kEditStyle[] =
    u"multiline=\"false\" autohscroll=\"true\" wanttab=\"false\" rich=\"false\" align=\"left\" "
    u"valign=\"center\" inset=\"4,4,0,4\"";
const char16_t kFrameImage[] =
    u"res = 'g_combox.svg|x0.75' restype = 'KPIMGRES' corner = '8,8,40,8'";
const char16_t kErrorFrameImage[] =
    u"res='g_combox.svg?error.24' restype='KPIMGRES' corner='8,8,40,8'";
// IsValid trims these characters, so a value of blanks alone counts as empty.
const char16_t kTrimSet[] = u" \t\r\n";

// The label comes back unattached; the caller has to add it to a container.
DuiLib::CLabelUI* MakeLabel(const W& strText, DWORD dwColor, RECT rcPadding) {
  auto* pLabel = new DuiLib::CLabelUI;
  pLabel->SetText(strText.c_str());
  pLabel->SetAttribute(u"align", u"left,singleline");
  pLabel->SetAttribute(u"valign", u"center");
  pLabel->SetPadding(rcPadding);
  pLabel->SetFont(1);
  pLabel->SetTextColor(dwColor);
  pLabel->SetAutoCalcWidth(true);
  return pLabel;
}

}  // namespace

void CTrackingFieldItem::Create(DuiLib::CContainerUI* pParent, const TrackingField& field) {
  CAutoFunTrace trace(u"CTrackingFieldItem::Create");
  if (!pParent) {
    return;
  }
  m_pParent = pParent;
  m_pRow = new DuiLib::CVerticalLayoutUI;
  m_pRow->SetFixedHeight(kRowHeight);
  m_pRow->SetAttribute(u"valign", u"center");
  m_pParent->Add(m_pRow);

  // Destroy clears this pointer, so a Create after it builds a new label.
  if (!m_pNameLabel) {
    // The name is the administrator's: its own direction ends before our colon.
    m_pNameLabel =
        MakeLabel(IsolateInserted(field.trackField) + u":", 0xFF333333, RECT{15, 0, 0, 0});
    m_pNameLabel->SetTextPadding(RECT{24, 0, 4, 0});
    // The row is one line high: a name longer than its width ends in an ellipsis, and its
    // tooltip keeps the whole name.
    m_pNameLabel->SetAttribute(u"endellipsis", u"true");
    m_pNameLabel->SetToolTip(field.trackField.c_str());
    m_pRow->Add(m_pNameLabel);
  }

  m_pLine = new DuiLib::CHorizontalLayoutUI;
  m_pLine->SetFixedHeight(kLineHeight);
  m_pRow->Add(m_pLine);

  m_pCombo = new DuiLib::CComboUI;
  m_pCombo->ApplyAttributeList(kComboStyle);
  m_pCombo->SetAttribute(u"dropbox", kDropBoxStyle);
  m_pCombo->SetText(field.mtValue.c_str());
  m_pLine->Add(m_pCombo);
  // A required field without a value starts out with the error frame.
  SetFrameImages(field.required && field.mtValue.IsEmpty());

  if (DuiLib::CRichEditUI* pEdit = m_pCombo->GetEdit()) {
    pEdit->SetLimitText(kMaxValueLength);
    pEdit->ApplyAttributeList(kEditStyle);
    // SetEventMask replaces the whole mask, so the present one is read and ENM_CHANGE added to it;
    // otherwise the other notifications would be lost.
    pEdit->SetEventMask(static_cast<DWORD>(pEdit->GetEventMask()) | ENM_CHANGE);
  }

  // Every piece between two separators is an item, the empty one included; nothing follows a
  // separator at the end.
  Jvx::CRangeT<const char16_t*> range;
  int nIndex = 0;
  // NextToken returns the place to resume from, and 0 once no piece is left, which ends the loop.
  for (size_t nPos = 0;
       (nPos = NextToken(StdTokenSearch, field.trackValue, nPos, u"^^^", range)) != 0;) {
    auto* pItem = new DuiLib::CListLabelElementUI;
    pItem->SetText(W(range).c_str());
    // The rising index keeps the items in the order of trackValue.
    m_pCombo->AddAt(pItem, nIndex++);
  }

  if (!field.required) {
    m_pMarker = MakeLabel(LoadResStringEx(5122), 0xFF9B9B9B, RECT{8, 0, 0, 0});
    m_pLine->Add(m_pMarker);
  }

  m_field = field;

  m_pReminderPanel = new DuiLib::CHorizontalLayoutUI;
  m_pReminderPanel->SetVisible(false);
  m_pRow->Add(m_pReminderPanel);
}

// The three states share one picture, so the error frame does not vanish on hover or focus. With
// bError false, the plain frame also replaces the hot and focused pictures of kComboStyle, while
// the disabled one stays. The combo must exist, as it is not tested here.
void CTrackingFieldItem::SetFrameImages(bool bError) {
  const char16_t* szImage = bError ? kErrorFrameImage : kFrameImage;
  for (const char16_t* szName : {u"normalimage", u"hotimage", u"focusedimage"}) {
    m_pCombo->SetAttribute(szName, szImage);
  }
}

// An optional field, or a row without controls, is valid whatever it holds.
bool CTrackingFieldItem::IsValid() const {
  if (!m_field.required || !m_pCombo) {
    return true;
  }
  W strText(m_pCombo->GetText().GetData());
  strText.Trim(kTrimSet);
  // Blank text still passes when an item is selected, as the list may hold an empty item: "  "
  // with selection 0 is valid, with selection -1 it is not.
  return !strText.IsEmpty() || m_pCombo->GetCurSel() >= 0;
}

// The text is stored untrimmed, so " A " comes back with its blanks. Without a combo the caller
// gets the last stored field.
void CTrackingFieldItem::GetData(TrackingField& field) {
  if (m_pCombo) {
    m_field.mtValue = W(m_pCombo->GetText().GetData());
  }
  field = m_field;
}

void CTrackingFieldItem::SetData(const TrackingField& field) {
  CAutoFunTrace trace(u"CTrackingFieldItem::SetData");
  // The copy is replaced even when there are no controls, so GetData can still return it. The
  // label, the list items and the marker stay as Create made them.
  m_field = field;
  if (!m_pCombo) {
    return;
  }
  if (field.mtValue.IsEmpty()) {
    // The selection is dropped along with the text; if it stayed, IsValid would accept the empty
    // value of a required field.
    m_pCombo->SelectItem(-1, false, false);
  }
  m_pCombo->SetText(field.mtValue.c_str());
}

void CTrackingFieldItem::SetHeight(int nHeight) {
  if (m_pRow) {
    m_pRow->SetFixedHeight(nHeight);
  }
}

void CTrackingFieldItem::SetVisible(bool bVisible) {
  if (m_pRow) {
    m_pRow->SetVisible(bVisible);
  }
  if (m_pCombo) {
    m_pCombo->SetVisible(bVisible);
  }
}

// Without a row or parent there is nothing to undo, so a second call returns at once. The pointers
// are cleared after the removal because a container by default destroys what is removed from it.
// m_field is kept, and GetData still answers from it.
void CTrackingFieldItem::Destroy() {
  CAutoFunTrace trace(u"CTrackingFieldItem::Destroy");
  if (!m_pRow || !m_pParent) {
    return;
  }
  if (m_pCombo) {
    m_pCombo->RemoveAll();
  }
  if (m_pNameLabel) {
    m_pRow->Remove(m_pNameLabel);
  }
  if (m_pReminderPanel) {
    m_pRow->Remove(m_pReminderPanel);
  }
  m_pParent->Remove(m_pRow);
  m_pRow = nullptr;
  m_pLine = nullptr;
  m_pCombo = nullptr;
  m_pNameLabel = nullptr;
  m_pMarker = nullptr;
  m_pReminderPanel = nullptr;
}
