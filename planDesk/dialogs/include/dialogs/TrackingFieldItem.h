#pragma once
// One tracking-field row of the settings window: the field's name, an editable combo with the
// proposed values (the user may type his own) and, for a field that is not required, a grey
// "optional" marker. The row's controls belong to the control tree once added; the item keeps
// plain pointers to them.

#include <UIlib.h>

#include "scheduler/UserProfile.h"

class CTrackingFieldItem {
 public:
  enum : int { kRowHeight = 48, kLineHeight = 24, kMaxValueLength = 50 };

  CTrackingFieldItem() = default;
  CTrackingFieldItem(const CTrackingFieldItem&) = delete;
  CTrackingFieldItem& operator=(const CTrackingFieldItem&) = delete;

  // Builds the row in the parent; nothing without a parent.
  void Create(DuiLib::CContainerUI* pParent, const TrackingField& field);
  // A field that is not required, or has no combo, is valid; a required one needs a text that
  // is not blank or a chosen value.
  bool IsValid() const;
  DuiLib::CComboUI* GetCombo() const { return m_pCombo; }
  DuiLib::CVerticalLayoutUI* GetRow() const { return m_pRow; }
  DuiLib::CHorizontalLayoutUI* GetReminderPanel() const { return m_pReminderPanel; }
  // The record with the combo's current text as value (the record keeps it).
  void GetData(TrackingField& field);
  void SetData(const TrackingField& field);
  bool IsRequired() const { return m_field.required; }
  bool IsVisible() const { return m_pCombo && m_pCombo->IsVisible(); }
  void SetHeight(int nHeight);
  void SetVisible(bool bVisible);
  // Removes the row from its parent; the parent is kept.
  void Destroy();

 private:
  void SetFrameImages(bool bError);

  DuiLib::CContainerUI* m_pParent = nullptr;
  DuiLib::CVerticalLayoutUI* m_pRow = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pLine = nullptr;
  DuiLib::CComboUI* m_pCombo = nullptr;
  DuiLib::CLabelUI* m_pNameLabel = nullptr;
  DuiLib::CLabelUI* m_pMarker = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pReminderPanel = nullptr;
  TrackingField m_field;
};
