// Tracking-field rows, each built in a test host window.

#include <dui/Automation.h>

#include <ostream>
#include <string>
#include <vector>

#include "ControlHostSupport.h"
#include "DialogTestSupport.h"
#include "dialogs/TrackingFieldItem.h"
#include "jvxtest/Bidi.h"
#include "jvxtest/Cases.h"

namespace dialogtest {
namespace {

// Builds one CTrackingFieldItem row per test under the root of a real host window and reads the
// result back through its combo, its row and the host's recorded notifications. The fixture opens
// the window first; a test then calls Create with a TrackingField made by Field, since the combo
// and row are null until then. Some tests drive the combo through an automation session, as a user
// would. The frame strings below are compared character for character with the combo's image
// attributes, so even their differing spaces around the equals signs count.
const char kNormalFrame[] = "res = 'g_combox.svg|x0.75' restype = 'KPIMGRES' corner = '8,8,40,8'";
const char kErrorFrame[] = "res='g_combox.svg?error.24' restype='KPIMGRES' corner='8,8,40,8'";

// Each field gets the id tf1, which the edit-limit test expects back from GetData. szOptions is
// the raw option list, still joined by its ^^^ separators.
TrackingField Field(const char16_t* szName,
                    const char16_t* szOptions,
                    const char16_t* szValue,
                    bool bRequired) {
  TrackingField field;
  field.id = u"tf1";
  field.trackField = szName;
  field.trackValue = szOptions;
  field.mtValue = szValue;
  field.required = bRequired;
  return field;
}

class TrackingRow : public DialogTest {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, so Destroy must also
  // cope with an item that was never created.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_NE(m_host.Open(), nullptr);
    Pump();
  }
  void TearDown() override {
    // Destroy takes the row out of the host's root, so it runs while the window and its control
    // tree still exist.
    m_item.Destroy();
    ::DestroyWindow(m_host.GetHWND());
    DialogTest::TearDown();
  }
  // Reads the combo without a null check: call it, like Frame, only after a successful Create.
  std::vector<std::string> Items() const {
    std::vector<std::string> vec;
    for (int i = 0; i < m_item.GetCombo()->GetCount(); ++i) {
      vec.push_back(U8(m_item.GetCombo()->GetItemAt(i)->GetText().str()));
    }
    return vec;
  }
  std::string Frame() const { return U8(m_item.GetCombo()->GetAttribute(u"normalimage").str()); }

  CControlHostWnd m_host;
  CTrackingFieldItem m_item;
};

TEST_F(TrackingRow, ARequiredEmptyFieldHasTheErrorFrameAndNoMarker) {
  m_item.Create(m_host.Root(), Field(u"Cost centre", u"A^^^B", u"", true));
  ASSERT_NE(m_item.GetCombo(), nullptr);
  EXPECT_EQ(Frame(), kErrorFrame);
  EXPECT_EQ(U8(m_item.GetCombo()->GetAttribute(u"focusedimage").str()), kErrorFrame);
  // Name label, line, reminder panel; the line holds the combo only.
  DuiLib::CVerticalLayoutUI* pRow = m_item.GetRow();
  // Fatal on a mismatch, because the lines below index the row's children.
  ASSERT_EQ(pRow->GetCount(), 3);
  EXPECT_EQ(U8(pRow->GetItemAt(0)->GetText().str()), "Cost centre:");
  // The static cast checks nothing by itself; it relies on the interface name matching the target
  // type, and the assertion below catches a child that is no container.
  auto* pLine = static_cast<DuiLib::CContainerUI*>(pRow->GetItemAt(1)->GetInterface(u"Container"));
  ASSERT_NE(pLine, nullptr);
  EXPECT_EQ(pLine->GetCount(), 1);
  EXPECT_FALSE(m_item.GetReminderPanel()->IsVisible());
  EXPECT_EQ(pRow->GetFixedHeight(), 48);
  EXPECT_FALSE(m_item.IsValid());
  EXPECT_TRUE(m_item.IsRequired());
}

TEST_F(TrackingRow, AnOptionalFieldShowsTheMarkerAndTheNormalFrame) {
  m_item.Create(m_host.Root(), Field(u"Project", u"X", u"", false));
  EXPECT_EQ(Frame(), kNormalFrame);
  auto* pLine =
      static_cast<DuiLib::CContainerUI*>(m_item.GetRow()->GetItemAt(1)->GetInterface(u"Container"));
  // The combo stays first in the line, and the marker follows it at index 1.
  ASSERT_EQ(pLine->GetCount(), 2);
  EXPECT_EQ(pLine->GetItemAt(1)->GetText(), DuiLib::CDuiString(Res(5122).c_str()));
  EXPECT_EQ(pLine->GetItemAt(1)->GetTextColor(), 0xFF9B9B9Bu);
  EXPECT_TRUE(m_item.IsValid());  // not required: valid even when empty
}

// The row is one line high: a name longer than it is wide ends in an ellipsis inside the row,
// and its tooltip keeps the whole name.
TEST_F(TrackingRow, ALongNameEndsInAnEllipsisInsideItsRowAndKeepsItsWholeTextAsTooltip) {
  std::u16string strName;
  // Each pass adds 15 UTF-16 units, so the loop ends after eight passes with exactly 120.
  while (strName.size() < 120) {
    strName += u"Cost centre \u4f1a\u8b70 ";
  }
  m_item.Create(m_host.Root(), Field(strName.c_str(), u"A", u"", true));
  // Lays the new row out now, so that the positions read below are real ones.
  m_host.Manager().UpdateLayout();
  DuiLib::CControlUI* pLabel = m_item.GetRow()->GetItemAt(0);
  EXPECT_LE(pLabel->GetPos().right, m_item.GetRow()->GetPos().right);
  EXPECT_NE(pLabel->GetTextStyle() & DT_END_ELLIPSIS, 0u);
  // The tooltip is the bare name, without the colon that the label's text ends in.
  EXPECT_EQ(pLabel->GetToolTip(), DuiLib::CDuiString(strName.c_str()));
  EXPECT_EQ(DuiLib::Automation::LayoutReport(DuiLib::Automation::CheckLayout(m_host.GetHWND())),
            "");
}

TEST_F(TrackingRow, OptionsSplitAtTheSeparator) {
  struct Case {
    const char16_t* szOptions;
    std::vector<std::string> vecItems;
  };
  // Six carets are two separators with an empty option between them, giving a, empty, b. A leading
  // separator also yields an empty option, but a trailing one adds nothing: a^^^ gives just a.
  for (const Case& c : {Case{u"a^^^^^^b", {"a", "", "b"}}, Case{u"a^^^", {"a"}}, Case{u"", {}},
                        Case{u"one", {"one"}}, Case{u"^^^x", {"", "x"}}}) {
    SCOPED_TRACE(U8(c.szOptions));
    m_item.Create(m_host.Root(), Field(u"F", c.szOptions, u"", false));
    EXPECT_EQ(Items(), c.vecItems);
    m_item.Destroy();
  }
}

TEST_F(TrackingRow, BlankTextIsNotValidAndAChosenItemIs) {
  m_item.Create(m_host.Root(), Field(u"F", u"first^^^second", u"", true));
  // The session finds controls by name, so the combo is given one here.
  m_item.GetCombo()->SetName(u"combo_tf");
  Pump();
  CSession s(m_host.GetHWND());
  ASSERT_TRUE(s.SetText("combo_tf", "   "));
  EXPECT_FALSE(m_item.IsValid());
  ASSERT_TRUE(s.SetText("combo_tf", " own "));
  EXPECT_TRUE(m_item.IsValid());
  ASSERT_TRUE(s.ChooseComboItem("combo_tf", 1));
  // Replaces the text without touching the selection made above, which leaves blank text together
  // with a chosen row.
  m_item.GetCombo()->SetText(u"   ");
  EXPECT_TRUE(m_item.IsValid());  // an item is selected, whatever the text
}

TEST_F(TrackingRow, TheEditTakesAtMostFiftyCharacters) {
  m_item.Create(m_host.Root(), Field(u"F", u"", u"", false));
  m_item.GetCombo()->SetName(u"combo_tf");
  Pump();
  DuiLib::CRichEditUI* pEdit = m_item.GetCombo()->GetEdit();
  ASSERT_NE(pEdit, nullptr);
  // A rich edit reports changes only when this bit is in its event mask; the notification expected
  // at the end of this test depends on it.
  EXPECT_TRUE(pEdit->GetEventMask() & ENM_CHANGE);
  EXPECT_FALSE(pEdit->IsMultiLine());
  CSession s(m_host.GetHWND());
  // Drops what building the row recorded, so a textchanged note found later stems from the typing
  // below.
  m_host.vecNotes.clear();
  // Sixty characters go in and the first fifty stay, both in the combo and in what GetData
  // returns.
  ASSERT_TRUE(s.SetText("combo_tf", std::string(60, 'x')));
  EXPECT_EQ(m_item.GetCombo()->GetText().GetLength(), 50);
  TrackingField field;
  m_item.GetData(field);
  EXPECT_EQ(field.mtValue, W(std::u16string(50, u'x')));
  EXPECT_EQ(field.id, W(u"tf1"));
  // The change comes from the combo's edit.
  EXPECT_NE(std::find(m_host.vecNotes.begin(), m_host.vecNotes.end(), u"textchanged:"),
            m_host.vecNotes.end());
}

TEST_F(TrackingRow, SetDataClearsTheChoiceForAnEmptyValue) {
  m_item.Create(m_host.Root(), Field(u"F", u"a^^^b", u"a", true));
  EXPECT_EQ(U8(m_item.GetCombo()->GetText().str()), "a");
  EXPECT_EQ(Frame(), kNormalFrame);
  // Puts the choice on b, so that the SetData below has a selection to clear.
  m_item.GetCombo()->SelectItem(1, false, false);
  m_host.vecNotes.clear();
  m_item.SetData(Field(u"F", u"a^^^b", u"", true));
  EXPECT_EQ(m_item.GetCombo()->GetCurSel(), -1);
  EXPECT_TRUE(m_item.GetCombo()->GetText().IsEmpty());
  // Filling the row from code is silent: SetData sends the host no notifications.
  EXPECT_TRUE(m_host.vecNotes.empty());
  // A value that matches none of the options is still shown, as the combo's text.
  m_item.SetData(Field(u"F", u"a^^^b", u"typed", true));
  EXPECT_EQ(U8(m_item.GetCombo()->GetText().str()), "typed");
}

TEST_F(TrackingRow, DestroyTakesTheRowOutAndKeepsTheParent) {
  m_item.Create(m_host.Root(), Field(u"F", u"a", u"", false));
  EXPECT_EQ(m_host.Root()->GetCount(), 1);
  m_item.SetHeight(60);
  EXPECT_EQ(m_item.GetRow()->GetFixedHeight(), 60);
  m_item.SetVisible(false);
  EXPECT_FALSE(m_item.IsVisible());
  m_item.Destroy();
  EXPECT_EQ(m_host.Root()->GetCount(), 0);
  EXPECT_EQ(m_item.GetCombo(), nullptr);
  EXPECT_EQ(m_item.GetRow(), nullptr);
  EXPECT_TRUE(m_item.IsValid());  // no combo
  m_item.Destroy();               // nothing left: nothing happens
  // Built again in the same parent.
  m_item.Create(m_host.Root(), Field(u"G", u"", u"", false));
  EXPECT_EQ(m_host.Root()->GetCount(), 1);
}

// A field's name comes from the account's administrator: whatever direction marks it leaves open
// end with it, so the colon of ours after it stands at its logical place, outside every mark.
struct OpenMarkCase {
  const char* name;
  const char16_t* szField;
};

// The test framework prints a parameter through this operator, so a failure shows the case's name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const OpenMarkCase& c) {
  return os << c.name;
}

class TrackingRowName : public TrackingRow, public ::testing::WithParamInterface<OpenMarkCase> {};

TEST_P(TrackingRowName, TheColonAfterTheNameStandsOutsideEveryMarkTheNameLeavesOpen) {
  const std::u16string strName = GetParam().szField;
  m_item.Create(m_host.Root(), Field(strName.c_str(), u"A", u"", true));
  const std::u16string strShown(m_item.GetRow()->GetItemAt(0)->GetText().GetData());
  // Fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(strShown.empty());
  EXPECT_EQ(strShown.back(), u':');
  // Closing marks may be added after the name, but nothing may be removed from it or inserted into
  // it.
  EXPECT_NE(strShown.find(strName), std::u16string::npos) << "the name is shown whole";
  const std::vector<size_t> depths = jvxtest::ExplicitDepths(strShown);
  EXPECT_EQ(depths[strShown.size() - 1], 0u) << "the colon stands inside the name's marks";
  EXPECT_EQ(depths.back(), 0u);
}

// The cases differ in what is left to close. Two overrides with one pop leave a depth of 1, so one
// more pop must come before the colon; an isolate needs its own closing mark, as the pop for
// embeddings and overrides does not end it.
INSTANTIATE_TEST_SUITE_P(
    Names,
    TrackingRowName,
    ::testing::Values(OpenMarkCase{"UnclosedRightToLeftOverride", u"\u202eCost centre"},
                      OpenMarkCase{"UnclosedRightToLeftEmbedding", u"\u202bCost centre"},
                      OpenMarkCase{"UnclosedRightToLeftIsolate", u"\u2067Cost centre"},
                      OpenMarkCase{"TwoOverridesOneClosed", u"\u202e\u202eab\u202c"},
                      OpenMarkCase{"HebrewWithAnOverrideInside",
                                   u"\u05de\u05e8\u202e\u05db\u05d6"}),
    jvxtest::CaseName());

TEST_F(TrackingRow, WithoutAParentNothingIsBuilt) {
  m_item.Create(nullptr, Field(u"F", u"a", u"", true));
  EXPECT_EQ(m_item.GetRow(), nullptr);
  EXPECT_TRUE(m_item.IsValid());
  TrackingField field;
  // Without a row the item still keeps its data: the value v set here comes back from GetData,
  // although no combo holds it.
  m_item.SetData(Field(u"F", u"a", u"v", true));
  m_item.GetData(field);
  EXPECT_EQ(field.mtValue, W(u"v"));
}

}  // namespace
}  // namespace dialogtest
