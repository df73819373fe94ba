// An editable combo's own edit, the row attributes it shares with lists, and its drop box's
// attributes.

#include "TestWindow.h"

namespace duitest {
namespace {

using Strings = std::vector<std::string>;

// Exercises the combo of the fixture window, first as the plain drop-down it starts as, then made
// editable. Text goes in through an automation session and is read back from the combo, its inner
// edit and the window's notes. SetUp clears the notes last, after the messages of the window's
// creation have been pumped, so a test sees only what it caused.
class ComboEditTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    ASSERT_NE(nullptr, w.CreatePopup());
    Pump();
    m_pCombo = static_cast<CComboUI*>(w.m_pm.FindControl(u"combo_lang"));
    ASSERT_NE(m_pCombo, nullptr);
    w.ClearNotes();
  }
  void TearDown() override {
    if (IsWindow(w.GetHWND())) {
      DestroyWindow(w.GetHWND());
    }
    DuiTest::TearDown();
  }
  CTestWindow w;
  CComboUI* m_pCombo = nullptr;
};

TEST_F(ComboEditTest, AnEditableComboTypesIntoItsOwnEdit) {
  EXPECT_EQ(m_pCombo->GetEdit(), nullptr);
  m_pCombo->SetAttribute(u"editable", u"true");
  // The edit exists only once the combo is editable, so the pointer has to be fetched after the
  // attribute is set.
  CRichEditUI* pEdit = m_pCombo->GetEdit();
  ASSERT_NE(pEdit, nullptr);
  // Automation is held to the same limit: of the seven characters in "Klingon" the first five
  // stay, "Kling".
  pEdit->SetLimitText(5);
  // This mask makes the edit report its changes; the next test leaves it out and expects no
  // textchanged note.
  pEdit->SetEventMask(ENM_CHANGE);
  Automation::CSession s(w.GetHWND());
  ASSERT_TRUE(s.SetText("combo_lang", "Klingon"));
  EXPECT_EQ(u"Kling", m_pCombo->GetText().str());
  EXPECT_EQ(u"Kling", pEdit->GetText().str());
  EXPECT_EQ(w.m_pm.GetFocus(), pEdit);
  // The notification is the edit's own.
  const Strings notes = w.Notes();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back(), "textchanged:");
  // A chosen row's text goes into the edit; SetText replaces it.
  ASSERT_TRUE(s.ChooseComboItem("combo_lang", 1));
  EXPECT_EQ(u"Deutsch", pEdit->GetText().str());
  m_pCombo->SetText(u"own");
  EXPECT_EQ(u"own", m_pCombo->GetText().str());
  // SetText replaces only the text: row 1 stays selected although its "Deutsch" is no longer
  // shown.
  EXPECT_EQ(1, m_pCombo->GetCurSel());
}

TEST_F(ComboEditTest, WithoutTheChangeMaskTheEditStaysQuiet) {
  m_pCombo->SetEditable(true);
  Automation::CSession s(w.GetHWND());
  ASSERT_TRUE(s.SetText("combo_lang", "abc"));
  for (const std::string& note : w.Notes()) {
    EXPECT_EQ(note.find("textchanged"), std::string::npos) << note;
  }
  EXPECT_EQ(u"abc", m_pCombo->GetText().str());
}

TEST_F(ComboEditTest, ANonEditableComboTakesNoTyping) {
  Automation::CSession s(w.GetHWND());
  EXPECT_FALSE(s.SetText("combo_lang", "x"));
}

TEST_F(ComboEditTest, RowAttributesAndTheDropBoxAreKept) {
  // Neighbouring colours differ in the last digit only where a mix-up is likely, FFFFFFFF and
  // FFFFFFFE, 0E71EB and 0E71EC, so a value stored in the wrong field is noticed. The padding
  // reads left, top, right, bottom.
  m_pCombo->ApplyAttributeList(
      u"itemtextpadding=\"10,2,13,2\" itemhottextcolor=\"#FFFFFFFF\" "
      u"itemselectedtextcolor=\"#FFFFFFFE\" itemselectedbkcolor=\"#FF0E71EB\" "
      u"itemhotbkcolor=\"#FF0E71EC\"");
  m_pCombo->SetAttribute(u"dropbox", u"bordercolor=\"#FFF7F7FA\"");
  const TListInfoUI* pInfo = m_pCombo->GetListInfo();
  EXPECT_EQ(pInfo->rcTextPadding.left, 10);
  EXPECT_EQ(pInfo->rcTextPadding.bottom, 2);
  EXPECT_EQ(pInfo->dwHotTextColor, 0xFFFFFFFFu);
  EXPECT_EQ(pInfo->dwSelectedTextColor, 0xFFFFFFFEu);
  EXPECT_EQ(pInfo->dwSelectedBkColor, 0xFF0E71EBu);
  EXPECT_EQ(pInfo->dwHotBkColor, 0xFF0E71ECu);
  // The drop box's attributes are kept as the text they came in.
  EXPECT_EQ(m_pCombo->GetDropBoxAttributeList().str(), u"bordercolor=\"#FFF7F7FA\"");
  EXPECT_NE(m_pCombo->GetBorderColor(), 0xFFF7F7FAu);  // not applied to the combo itself
}

}  // namespace
}  // namespace duitest
