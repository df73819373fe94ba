// The rows of lists and combos: indices, the selection as rows come and go, and which rows can be
// selected.

#include <gtest/gtest.h>

#include <dui/Controls.h>

#include <string>
#include <vector>

namespace {

using namespace DuiLib;

// Checks how lists and combos keep row indices and the selection in step. Row makes the labels
// that the typed fixture adds to its owner, and the same tests then run once for a list and once
// for a combo. They change rows through the owner and compare GetCurSel with the index each row
// reports itself. The last test builds its own list of rows with check boxes and sends keys to the
// boxes rather than to the list.
CListLabelElementUI* Row(const char16_t* szText) {
  auto* p = new CListLabelElementUI;
  p->SetText(szText);
  return p;
}

template <class TOwner>
class ListRows : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char16_t* sz : {u"a", u"b", u"c"}) {
      ASSERT_TRUE(m_owner.Add(Row(sz)));
    }
  }

  // Each row's text and the index it believes it has, in order.
  std::vector<std::string> Rows() {
    // Index and text are joined, as in "b2", so one comparison covers order and numbering.
    // Narrowing to char is enough for the ASCII texts used here. A row without the ListItem
    // interface would show -1.
    std::vector<std::string> out;
    for (int i = 0; i < m_owner.GetCount(); ++i) {
      CControlUI* p = m_owner.GetItemAt(i);
      auto* it = static_cast<IListItemUI*>(p->GetInterface(_T("ListItem")));
      std::string s;
      for (char16_t c : std::u16string(p->GetText().str())) {
        s.push_back(static_cast<char>(c));
      }
      out.push_back(s + std::to_string(it ? it->GetIndex() : -1));
    }
    return out;
  }

  TOwner m_owner;
};

using Owners = ::testing::Types<CListUI, CComboUI>;
TYPED_TEST_SUITE(ListRows, Owners);

TYPED_TEST(ListRows, TheSelectionStaysOnItsRowAsRowsComeAndGo) {
  // The base class depends on the type parameter, so its members need this-> to be found.
  auto& owner = this->m_owner;
  ASSERT_TRUE(owner.SelectItem(1, false, false));
  ASSERT_TRUE(owner.AddAt(Row(u"x"), 0));  // before the selection
  EXPECT_EQ(2, owner.GetCurSel());
  // Index 4 equals the count after the first insertion, so this appends.
  ASSERT_TRUE(owner.AddAt(Row(u"y"), 4));  // after it
  EXPECT_EQ(2, owner.GetCurSel());
  EXPECT_EQ((std::vector<std::string>{"x0", "a1", "b2", "c3", "y4"}), this->Rows());
  ASSERT_TRUE(owner.RemoveAt(0));
  EXPECT_EQ(1, owner.GetCurSel());
  // Takes out "c", which sits just after the selected "b": the selection keeps its number, whereas
  // removing row 0 above moved it from 2 to 1.
  ASSERT_TRUE(owner.RemoveAt(2));
  EXPECT_EQ(1, owner.GetCurSel());
  EXPECT_EQ((std::vector<std::string>{"a0", "b1", "y2"}), this->Rows());
  ASSERT_TRUE(owner.RemoveAt(1));  // the selected row itself
  EXPECT_EQ(-1, owner.GetCurSel());
  EXPECT_EQ((std::vector<std::string>{"a0", "y1"}), this->Rows());
  EXPECT_FALSE(owner.RemoveAt(5));
  owner.RemoveAll();
  EXPECT_EQ(-1, owner.GetCurSel());
}

TYPED_TEST(ListRows, DisabledAndHiddenRowsAreSkipped) {
  auto& owner = this->m_owner;
  owner.GetItemAt(0)->SetEnabled(false);
  owner.GetItemAt(1)->SetVisible(false);
  EXPECT_EQ(2, owner.FindSelectable(0, true));
  // Going back from row 1 meets a hidden row, then a disabled one, and ends with -1.
  EXPECT_EQ(-1, owner.FindSelectable(1, false));
  EXPECT_EQ(2, owner.FindSelectable(99, false));  // clamped to the last row
  EXPECT_FALSE(owner.SelectItem(0, false, false));
  EXPECT_FALSE(owner.SelectItem(1, false, false));
  EXPECT_EQ(-1, owner.GetCurSel());
  EXPECT_TRUE(owner.SelectItem(2, false, false));
  EXPECT_EQ(2, owner.GetCurSel());
}

}  // namespace

namespace {

using namespace DuiLib;

TEST(ListRowKeys, AnArrowARowsCheckBoxLeavesMovesTheListOneRow) {
  CListUI list;
  std::vector<CCheckBoxUI*> vecBoxes;
  for (int i = 0; i < 4; ++i) {
    auto* pRow = new CListContainerElementUI;
    auto* pBox = new CCheckBoxUI;
    ASSERT_TRUE(pRow->Add(pBox));
    ASSERT_TRUE(list.Add(pRow));
    vecBoxes.push_back(pBox);
  }
  ASSERT_TRUE(list.SelectItem(1, false, false));
  struct Case {
    WPARAM vk;
    int nSel;
  };
  for (const Case& c : {Case{VK_DOWN, 2}, Case{VK_DOWN, 3}, Case{VK_UP, 2}, Case{VK_SPACE, 2}}) {
    SCOPED_TRACE(c.vk);
    TEventUI e;
    e.Type = UIEVENT_KEYDOWN;
    e.chKey = static_cast<TCHAR>(c.vk);
    // The box is looked up again for each key, because the previous key may have moved the
    // selection to another row.
    e.pSender = vecBoxes[static_cast<size_t>(list.GetCurSel())];
    e.pSender->Event(e);
    EXPECT_EQ(list.GetCurSel(), c.nSel);
  }
}

}  // namespace
