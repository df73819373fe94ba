#pragma once
// The combo's list item for one meeting-summary template: icon, name and description. The
// closed combo paints the selected item's text through DrawItemText.

#include <dui/Controls.h>

class CMeetingSummaryTemplateComboItem : public DuiLib::CListContainerElementUI {
 public:
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
};
