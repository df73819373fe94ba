#pragma once
// A row of a drop-down list that is no ordinary choice: a text item drawn in its own font and
// colour (a grey heading), or a separator drawn as a thin line across the row.

#include <UIlib.h>

class CListMenuElementUI : public DuiLib::CListLabelElementUI {
 public:
  explicit CListMenuElementUI(bool bTextItem) : m_bTextItem(bTextItem) {}
  ~CListMenuElementUI() override = default;

  // -1: the list's font.
  void SetFont(int iFont) override { m_iItemFont = iFont; }
  int GetFont() const override { return m_iItemFont; }
  void SetTextColor(DWORD dwColor) { m_dwItemTextColor = dwColor; }
  DWORD GetItemTextColor() const { return m_dwItemTextColor; }
  bool IsTextItem() const { return m_bTextItem; }
  using DuiLib::CListLabelElementUI::DrawItemText;
  void DrawItemText(HDC hDC, const RECT& rcItem, bool bPlain) override;

 private:
  int m_iItemFont = -1;
  DWORD m_dwSeparatorColor = 0xBABACC;
  bool m_bTextItem;
  DWORD m_dwItemTextColor = 0xFFFFFF;
};
