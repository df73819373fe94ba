// The people chip box and its handler in a test host window, played by the driver.

#include <set>

#include "ControlHostSupport.h"
#include "DialogTestSupport.h"
#include "ReferenceText.h"
#include "TabStopSupport.h"
#include "dialogs/SelectBox.h"

namespace dialogtest {
namespace {

// Fixture that keeps a host window open for the length of one test. A test calls MakeBox, which
// puts a box in the host's root and connects a handler to it, then reads the outcome through Keys,
// Results, ShownRows, BoxNotes and Pos. Tests that need several boxes repeat one order: reset the
// handler, empty the root, call MakeBox again.
class BuddyBox : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_NE(m_host.Open(), nullptr);
  }
  void TearDown() override {
    // The handler holds the host's manager and the box, so it goes before the window that carries
    // them.
    m_pHandler.reset();
    // The window may be missing when SetUp stopped early, so it is destroyed only if it exists.
    if (::IsWindow(m_host.GetHWND())) {
      ::DestroyWindow(m_host.GetHWND());
    }
    DialogTest::TearDown();
  }
  // A box of the given width in the host, with the attributes given, and its handler.
  CBuddySelectBoxUI* MakeBox(
      int nWidth,
      std::vector<std::pair<const char16_t*, const char16_t*>> vecAttributes = {}) {
    auto* pBox = new CBuddySelectBoxUI;
    pBox->SetName(u"buddy_box");
    pBox->SetFixedWidth(nWidth);
    // Without a layout owner this height is also what EstimateSize returns; tests of the measured
    // height call SetLayoutOwner first.
    pBox->SetFixedHeight(60);
    // The element height of 24 and top padding of 4 give the 28-pixel rows, and the right padding
    // of 6 gives the gap between chips, that the expected sizes below are built on. Changing these
    // values changes those numbers.
    for (const auto& [szName, szValue] : std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"elementheight", u"24"},
             {u"elementpadding", u"0,4,6,0,"},
             {u"elementtextpadding", u"8,0,8,0,"},
             {u"richeditname", u"buddy_input"},
             {u"richeditminwidth", u"40"},
             // framed as the settings window frames it
             {u"bordersize", u"1"},
             {u"bordercolor", u"#FFCCCCCC"}}) {
      pBox->SetAttribute(szName, szValue);
    }
    // Applied after the defaults, so a test can set one of the same names again and have its value
    // come last.
    for (const auto& [szName, szValue] : vecAttributes) {
      pBox->SetAttribute(szName, szValue);
    }
    m_host.Root()->Add(pBox);
    m_pHandler = std::make_unique<CBuddySelectHandler>(&m_host.Manager(), nullptr);
    m_pHandler->SetSelectBox(pBox);
    m_pHandler->m_nMaxVisibleRows = 4;
    // Each entry covers a different case: a full name, a short one, no name, a name that equals
    // its address except for capitals, and an address that repeats the first one in capitals. Five
    // candidates therefore give four results.
    m_pHandler->SetCandidates({{u"Anna Smith", u"anna@x.test"},
                               {u"Bob", u"bob@y.test"},
                               {u"", u"carl@z.test"},
                               {u"dora@w.test", u"Dora@W.test"},
                               {u"Ann Other", u"ANNA@x.test"}});
    m_pBox = pBox;
    Pump();
    return pBox;
  }
  // Makes a chip that is not yet in a box. The text is what the chip shows, and the key is what
  // Keys reports. It gets no control name, which matters for the notes it sends.
  CBuddySelectBoxElementUI* Chip(const char16_t* szText, const char16_t* szKey) {
    auto* pChip = new CBuddySelectBoxElementUI;
    pChip->SetText(szText);
    pChip->SetValue(szKey);
    return pChip;
  }
  // The keys pass through a set, so they come back sorted and without repeats, not in the order of
  // the chips. Bob added before Anna still reads as anna, bob.
  std::vector<std::string> Keys() const {
    std::set<W> setKeys;
    m_pBox->CollectElementTexts(setKeys);
    std::vector<std::string> vec;
    for (const W& s : setKeys) {
      vec.push_back(U8(s));
    }
    return vec;
  }
  std::vector<std::string> Results() const {
    std::vector<std::string> vec;
    for (const W& s : m_pHandler->GetResults()) {
      vec.push_back(U8(s));
    }
    return vec;
  }
  // Gives the name labels of the rows that are visible themselves, in list order, and an empty
  // list when there is no pop-up or it has no list. The cast needs every item of the list to be a
  // CSearchedRowBase.
  std::vector<std::string> ShownRows() const {
    std::vector<std::string> vec;
    CSearchResultsWnd* pWnd = m_pHandler->GetResultsWnd();
    DuiLib::CListUI* pList = pWnd ? pWnd->GetList() : nullptr;
    for (int i = 0; pList && i < pList->GetCount(); ++i) {
      auto* pRow = static_cast<CSearchedRowBase*>(pList->GetItemAt(i));
      if (pRow->IsOwnVisible()) {
        vec.push_back(U8(pRow->GetNameLabel()->GetText().str()));
      }
    }
    return vec;
  }
  // Returns the notes sent under the box's name, and clicks from a control without a name, in the
  // order they arrived. Reading also empties the record, so each call covers only what happened
  // since the last one.
  std::vector<std::string> BoxNotes() {
    std::vector<std::string> vec;
    for (const auto& s : m_host.vecNotes) {
      if (s.ends_with(u":buddy_box") || s == u"click:-") {
        vec.push_back(U8(s));
      }
    }
    // Drops the notes that were filtered out as well, not only those returned.
    m_host.vecNotes.clear();
    return vec;
  }
  // Left, top, right and bottom joined by commas, so a failed comparison prints the whole
  // rectangle.
  std::string Pos(DuiLib::CControlUI* p) const {
    const RECT rc = p->GetPos();
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
           "," + std::to_string(rc.bottom);
  }

  CControlHostWnd m_host;
  std::unique_ptr<CBuddySelectHandler> m_pHandler;
  // The box made last. After the root is emptied this pointer is stale until MakeBox sets it
  // again.
  CBuddySelectBoxUI* m_pBox = nullptr;
};

TEST_F(BuddyBox, BackspaceRemovesTheLastChipOnlyFromAnEmptyInput) {
  struct Case {
    int nChips;
    const char* szText;
    size_t nChipsAfter;
    const char* szTextAfter;
    std::vector<std::string> vecNotes;
  };
  const Case cases[] = {
      {2, "", 1, "", {"valuechanged:buddy_box", "click:buddy_box"}},
      {2, "ab", 2, "a", {}},
      {0, "", 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nChips);
    // The handler is released before its box is removed, because MakeBox replaces the old handler
    // only after the new box is in place.
    m_pHandler.reset();
    m_host.Root()->RemoveAll();
    MakeBox(400);
    for (int i = 0; i < c.nChips; ++i) {
      ASSERT_TRUE(m_pBox->Add(Chip(u"x", i ? u"b@t" : u"a@t")));
    }
    CSession s(m_host.GetHWND());
    ASSERT_TRUE(s.SetText("buddy_input", c.szText));
    ASSERT_TRUE(s.Key(VK_ESCAPE));  // the pop-up goes first
    // Forgets the notes from adding chips and typing, so that only those caused by the backspace
    // are compared.
    m_host.vecNotes.clear();
    ASSERT_TRUE(s.Key(VK_BACK));
    Pump();
    // The element count leaves out the input, while GetCount includes it: a box without chips has
    // 0 elements and a count of 1.
    EXPECT_EQ(static_cast<size_t>(m_pBox->GetElementCount()), c.nChipsAfter);
    EXPECT_EQ(s.Query("buddy_input").strText, c.szTextAfter);
    EXPECT_EQ(BoxNotes(), c.vecNotes);
  }
}

TEST_F(BuddyBox, CapitalsMatchAnywhereAndAddressesDifferingInCaseAppearOnce) {
  MakeBox(400);
  CSession s(m_host.GetHWND());
  struct Case {
    const char* szTyped;
    std::vector<std::string> vecResults;
  };
  // The search ignores capitals and surrounding spaces and looks in names and addresses: "SMI" is
  // found in a name, " z.TEST " only in an address. Of two addresses that differ in capitals the
  // first spelling is kept. The empty text comes last because the checks after the loop read the
  // full list it leaves.
  const Case cases[] = {
      {"SMI", {"anna@x.test"}},
      {"ann", {"anna@x.test"}},  // "ANNA@x.test" is the same address
      {" z.TEST ", {"carl@z.test"}},
      {"", {"anna@x.test", "bob@y.test", "carl@z.test", "Dora@W.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szTyped);
    ASSERT_TRUE(s.SetText("buddy_input", c.szTyped));
    EXPECT_EQ(Results(), c.vecResults);
  }
  // A name equal to its address shows alone; no name shows the address in brackets.
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Anna Smith <anna@x.test>", "Bob <bob@y.test>",
                                                   " <carl@z.test>", "dora@w.test"}));
  EXPECT_TRUE(FreshPicture(m_pHandler->GetResultsWnd()->GetHWND(), "buddy-search-results"));
  EXPECT_LAYOUT(m_pHandler->GetResultsWnd()->GetHWND());
  // Four rows at most: the fifth scrolls.
  RECT rc{};
  m_pHandler->GetResultsWnd()->GetWindowRect(&rc);
  EXPECT_EQ(rc.bottom - rc.top, 4 * CSearchedRowBase::kRowHeight);
}

TEST_F(BuddyBox, ChoosingAResultAddsAChipAndListsWhatIsLeftUntilNothingIs) {
  MakeBox(400);
  // Replaces the five candidates from MakeBox, so that two choices use them all up.
  m_pHandler->SetCandidates({{u"Anna", u"anna@x.test"}, {u"Bob", u"bob@y.test"}});
  CSession s(m_host.GetHWND());
  ASSERT_TRUE(s.SetText("buddy_input", "b"));
  ASSERT_TRUE(m_pHandler->IsResultsWndVisible());
  // "b" is found only in Bob's entry, and Return takes it without an arrow key. The input is then
  // emptied, and the list is filled again with the people who are not chips yet.
  ASSERT_TRUE(s.Key(VK_RETURN));
  EXPECT_EQ(Keys(), std::vector<std::string>{"bob@y.test"});
  EXPECT_EQ(s.Query("buddy_input").strText, "");
  EXPECT_EQ(ShownRows(), std::vector<std::string>{"Anna <anna@x.test>"});
  // A result that is already a chip only moves the focus.
  ASSERT_TRUE(s.Blur("buddy_input"));
  // Called directly, since the list no longer offers Bob. The input lost its focus just before, so
  // the focus found below can only come from this call.
  m_pHandler->OnSearchResultSelected(u"bob@y.test", m_pBox);
  EXPECT_EQ(Keys(), std::vector<std::string>{"bob@y.test"});
  EXPECT_TRUE(s.Query("buddy_input").bFocused);
  // Nothing is typed now, so Return takes the first of the remaining people. That was the last
  // one, and the pop-up closes.
  ASSERT_TRUE(s.Key(VK_RETURN));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"anna@x.test", "bob@y.test"}));
  EXPECT_FALSE(m_pHandler->IsResultsWndVisible());
  Pump();
  EXPECT_TRUE(FreshPicture(m_host.GetHWND(), "buddy-select-box"));
  EXPECT_LAYOUT(m_host.GetHWND());
}

TEST_F(BuddyBox, ClickingAChipRemovesItWithValueChangedThenClick) {
  MakeBox(400);
  ASSERT_TRUE(m_pBox->Add(Chip(u"Anna", u"anna@x.test")));
  ASSERT_TRUE(m_pBox->Add(Chip(u"Bob", u"bob@y.test")));
  Pump();
  m_host.vecNotes.clear();
  CSession s(m_host.GetHWND());
  // The input holds index 0 although it is drawn after the chips, so index 1 is the first chip,
  // Anna.
  ASSERT_TRUE(s.ClickControl(m_pBox->GetItemAt(1)));
  Pump();
  EXPECT_EQ(Keys(), std::vector<std::string>{"bob@y.test"});
  // Both notes in the box's name come before the chip's own click, which appears as "click:-"
  // because the chip has no name.
  EXPECT_EQ(BoxNotes(),
            (std::vector<std::string>{"valuechanged:buddy_box", "click:buddy_box", "click:-"}));
}

TEST_F(BuddyBox, AddingRefusesWhatIsNotAChipAndTheInputIsNeverRemoved) {
  MakeBox(400);
  EXPECT_FALSE(m_pBox->Add(nullptr));
  auto* pLabel = new DuiLib::CLabelUI;
  EXPECT_FALSE(m_pBox->Add(pLabel));
  // A refused control still belongs to the caller.
  delete pLabel;
  m_host.vecNotes.clear();
  // Removing the input and removing at an index past the end both report success and leave the box
  // as it was. Together they still send three notes, so a listener cannot take a note as proof
  // that a chip has gone.
  EXPECT_TRUE(m_pBox->Remove(m_pBox->GetInput()));
  EXPECT_TRUE(m_pBox->RemoveAt(7));
  EXPECT_EQ(m_pBox->GetCount(), 1);
  EXPECT_EQ(m_pBox->GetItemAt(0), m_pBox->GetInput());
  EXPECT_EQ(BoxNotes(), (std::vector<std::string>{"valuechanged:buddy_box", "click:buddy_box",
                                                  "valuechanged:buddy_box"}));
}

TEST_F(BuddyBox, OneElementModeReplacesTheChipAndHidesTheInput) {
  MakeBox(400, {{u"multielements", u"false"}});
  ASSERT_TRUE(m_pBox->Add(Chip(u"Anna", u"anna@x.test")));
  EXPECT_FALSE(m_pBox->GetInput()->IsVisible());
  // The second Add succeeds by taking the first chip's place, and the input stays hidden as long
  // as a chip is there.
  ASSERT_TRUE(m_pBox->Add(Chip(u"Bob", u"bob@y.test")));
  Pump();
  EXPECT_EQ(Keys(), std::vector<std::string>{"bob@y.test"});
  EXPECT_FALSE(m_pBox->GetInput()->IsVisible());
  // RemoveAll takes out the chips but not the input, which becomes visible again and gets the
  // focus.
  m_pBox->RemoveAll();
  EXPECT_TRUE(m_pBox->GetInput()->IsVisible());
  EXPECT_TRUE(m_pBox->GetInput()->IsFocused());
}

TEST_F(BuddyBox, AttributesOfTheInputAndOfTheBox) {
  // A name that starts with "richedit", in any mix of capitals, is passed to the input without
  // that prefix: "richeditmaxchar" sets its maxchar. The bare word has nothing left to pass on and
  // stays an attribute of the box.
  MakeBox(400, {{u"richeditmaxchar", u"12"}, {u"richedit", u"kept"}, {u"RichEditfont", u"2"}});
  EXPECT_EQ(m_pBox->GetInput()->GetMaxChar(), 12u);
  EXPECT_EQ(m_pBox->GetInput()->GetFont(), 2);
  EXPECT_EQ(m_pBox->GetAttribute(u"richedit").str(), u"kept");
  EXPECT_EQ(m_pBox->GetElementHeight(), 24);
  // Several chips and several rows are what a box allows when neither attribute is given.
  EXPECT_TRUE(m_pBox->IsMultiElements());
  EXPECT_FALSE(m_pBox->IsSingleLine());
}

// Chips "Ann" (34 wide: 3 characters of 6 and 8 each side) and "Bob Lee" (58), 6 apart; rows of
// 28 (24 and 4 above); the input after them, at least 40.
TEST_F(BuddyBox, WithoutALayoutOwnerTheBoxEstimatesItsFixedSize) {
  MakeBox(100);
  ASSERT_TRUE(m_pBox->Add(Chip(u"Ann", u"a@t")));
  ASSERT_TRUE(m_pBox->Add(Chip(u"Bob Lee", u"b@t")));
  Pump();
  // The two chips and the input would need three rows, 84 high, at this width. With no owner set,
  // the fixed 100 by 60 comes back instead.
  const SIZE sz = m_pBox->EstimateSize(SIZE{400, 400});
  EXPECT_EQ(sz.cx, 100);
  EXPECT_EQ(sz.cy, 60);
}

TEST_F(BuddyBox, WithALayoutOwnerTheEstimateCountsTheRowsOfChipsAndInput) {
  // Rows are 28 high (chip 24 and its top padding 4); Ann takes 34 + 6, Bob Lee 58 + 6 and the
  // empty input at least 40.
  struct Case {
    int nWidth;
    int nChips;
    int nHeight;
  };
  // At 300 everything shares one row of 28. At 140 the two chips share a row and the input, which
  // needs 40, wraps: 2 * 28 = 56. At 100 each chip and the input take a row of their own: 3 * 28 =
  // 84. With one chip, the input still fits beside it at 100.
  for (const Case& c :
       {Case{300, 0, 28}, Case{300, 2, 28}, Case{140, 2, 56}, Case{100, 2, 84}, Case{100, 1, 28}}) {
    SCOPED_TRACE(std::to_string(c.nWidth) + " wide, " + std::to_string(c.nChips) + " chips");
    m_pHandler.reset();
    m_host.Root()->RemoveAll();
    MakeBox(c.nWidth);
    if (c.nChips > 0) {
      ASSERT_TRUE(m_pBox->Add(Chip(u"Ann", u"a@t")));
    }
    if (c.nChips > 1) {
      ASSERT_TRUE(m_pBox->Add(Chip(u"Bob Lee", u"b@t")));
    }
    Pump();
    // From here on EstimateSize measures the rows; before this call it would return the fixed
    // height of 60.
    m_pBox->SetLayoutOwner(m_host.Root());
    const SIZE sz = m_pBox->EstimateSize(SIZE{600, 400});
    EXPECT_EQ(sz.cx, c.nWidth);
    EXPECT_EQ(sz.cy, c.nHeight);
  }
}

TEST_F(BuddyBox, TheEstimatedHeightHoldsEveryChipAndTheInputInsideTheInset) {
  // At every width the estimate must count the rows the chips are placed in: the inset narrows
  // both alike.
  const std::pair<const char16_t*, const char16_t*> kChips[] = {{u"Ann", u"a@t"},
                                                                {u"Bob Lee", u"b@t"},
                                                                {u"Carla Jones", u"c@t"},
                                                                {u"Dan", u"d@t"},
                                                                {u"Eve Longname-Smith", u"e@t"}};
  // From the width at which the longest chip fits alone.
  for (int nWidth = 150; nWidth <= 330; nWidth += 3) {
    SCOPED_TRACE(nWidth);
    m_pHandler.reset();
    m_host.Root()->RemoveAll();
    MakeBox(nWidth, {{u"inset", u"9,2,9,2"}});
    for (const auto& [szText, szKey] : kChips) {
      ASSERT_TRUE(m_pBox->Add(Chip(szText, szKey)));
    }
    Pump();
    m_pBox->SetLayoutOwner(m_host.Root());
    // The box gets exactly the estimated height, so one row too few in the estimate pushes the
    // last item past the bottom edge checked below.
    m_pBox->SetFixedHeight(m_pBox->EstimateSize(SIZE{600, 400}).cy);
    Pump();
    const RECT rcBox = m_pBox->GetPos();
    const RECT rcInset = m_pBox->GetInset();
    // GetCount includes the input, so it is checked along with the chips.
    for (int i = 0; i < m_pBox->GetCount(); ++i) {
      const RECT rc = m_pBox->GetItemAt(i)->GetPos();
      SCOPED_TRACE(i);
      EXPECT_LE(rc.right, rcBox.right - rcInset.right);
      EXPECT_LE(rc.bottom, rcBox.bottom - rcInset.bottom);
    }
  }
}

// Found by the property: a chip wider than its box ran past the box's edge.
TEST_F(BuddyBox, AChipWiderThanTheBoxEndsWithAnEllipsisInsideIt) {
  for (const int nDpi : {96, 120}) {
    SCOPED_TRACE(nDpi);
    // In place before the box is made, so the box and its chip are built and measured at this dpi.
    jvxtest::DpiGuard dpi(nDpi);
    m_pHandler.reset();
    m_host.Root()->RemoveAll();
    MakeBox(300);
    ASSERT_TRUE(m_pBox->Add(Chip(u"0someone.longer.longer.longer.long@co.example",
                                 u"0someone.longer.longer.longer.long@co.example")));
    Pump();
    m_pBox->SetLayoutOwner(m_host.Root());
    m_pBox->AdjustHeight();
    Pump();
    const RECT rcBox = m_pBox->GetPos();
    // The comparison serves as the index: 1 when the input comes first, otherwise 0, which is the
    // chip either way.
    DuiLib::CControlUI* pChip = m_pBox->GetItemAt(m_pBox->GetItemAt(0) == m_pBox->GetInput());
    EXPECT_LE(pChip->GetPos().right, rcBox.right - m_pBox->GetInset().right);
    EXPECT_NE(pChip->GetTextStyle() & DT_END_ELLIPSIS, 0u);
  }
}

TEST_F(BuddyBox, TheEstimateIsRaisedToTheMinimumAndCappedAtTheMaximum) {
  MakeBox(100);
  ASSERT_TRUE(m_pBox->Add(Chip(u"Ann", u"a@t")));
  ASSERT_TRUE(m_pBox->Add(Chip(u"Bob Lee", u"b@t")));
  Pump();
  m_pBox->SetLayoutOwner(m_host.Root());
  // The rows alone need 84, so the minimum of 100 raises the result, and the later maximum of 50
  // then overrides both.
  m_pBox->SetMinHeight(100);
  EXPECT_EQ(m_pBox->EstimateSize(SIZE{600, 400}).cy, 100);
  m_pBox->SetMaxHeight(50);  // below the minimum: the cap wins
  EXPECT_EQ(m_pBox->EstimateSize(SIZE{600, 400}).cy, 50);
}

TEST_F(BuddyBox, AdjustHeightAndAResizeSetTheMeasuredHeightWithTheOwnersInset) {
  MakeBox(100);
  ASSERT_TRUE(m_pBox->Add(Chip(u"Ann", u"a@t")));
  ASSERT_TRUE(m_pBox->Add(Chip(u"Bob Lee", u"b@t")));
  Pump();
  // Without an owner neither changes the height.
  m_pBox->AdjustHeight();
  EXPECT_EQ(m_pBox->GetFixedHeight(), 60);
  m_host.Root()->SetInset(RECT{0, 3, 0, 5});
  m_pBox->SetLayoutOwner(m_host.Root());
  // Called only to empty the record, so that the next reading shows what AdjustHeight itself
  // sends, which is nothing.
  BoxNotes();
  m_pBox->AdjustHeight();
  EXPECT_EQ(m_pBox->GetFixedHeight(), 84 + 3 + 5);  // three rows and the owner's inset
  EXPECT_TRUE(BoxNotes().empty());
  // Made wider, everything fits one row: the size event measures again and tells the owner.
  m_pBox->SetFixedWidth(300);
  Pump();
  // One row of 28 and the owner's inset of 8 make 36, reached without another call to
  // AdjustHeight.
  EXPECT_EQ(m_pBox->GetFixedHeight(), 28 + 3 + 5);
  const std::vector<std::string> vecNotes = BoxNotes();
  // Only the presence of this note is required, since the layout may send others around it.
  EXPECT_NE(std::find(vecNotes.begin(), vecNotes.end(), "valuechanged:buddy_box"), vecNotes.end())
      << ::testing::PrintToString(vecNotes);
}

TEST_F(BuddyBox, ThePopupOpensUnderTheBoxOrAtTheCaret) {
  for (const bool bFollowCaret : {false, true}) {
    SCOPED_TRACE(bFollowCaret);
    m_pHandler.reset();
    m_host.Root()->RemoveAll();
    // Moves the box away from the corner, so a pop-up placed without regard to the box's own
    // position fails the checks.
    m_host.Root()->SetInset(RECT{30, 20, 0, 0});
    MakeBox(300);
    // Set before the typing below, because typing is what opens the pop-up.
    m_pHandler->m_bFollowCaret = bFollowCaret;
    ASSERT_TRUE(m_pBox->Add(Chip(u"Ann", u"a@t")));
    Pump();
    CSession s(m_host.GetHWND());
    ASSERT_TRUE(s.SetText("buddy_input", "bo"));
    ASSERT_TRUE(m_pHandler->IsResultsWndVisible());
    // This rectangle is relative to the host window while the pop-up's is in screen coordinates.
    // Comparing them directly needs the host's client area to begin at the screen's origin.
    const RECT rcBox = m_pBox->GetPos();
    ASSERT_EQ(rcBox.left, 30);
    RECT rcPopup{};
    ::GetWindowRect(m_pHandler->GetResultsWnd()->GetHWND(), &rcPopup);
    // The window lies 3 pixels right of and below its anchor, the room of its shadow.
    if (bFollowCaret) {
      const POINT ptCaret = m_pBox->GetInput()->GetCaretPos();
      EXPECT_GT(ptCaret.x, rcBox.left + 40);  // behind the chip and the typed text
      // The anchor is 5 left of the caret and the shadow adds 3, so the window starts 2 left of
      // the caret. Its top touches the box's bottom edge plus the shadow, without the extra gap of
      // 2 used when it opens under the box.
      EXPECT_EQ(rcPopup.left, ptCaret.x - 5 + 3);
      EXPECT_EQ(rcPopup.top, rcBox.bottom + 3);
    } else {
      EXPECT_EQ(rcPopup.left, rcBox.left + 3);
      EXPECT_EQ(rcPopup.top, rcBox.bottom + 2 + 3);
    }
  }
}

// In high contrast the pop-up's panel takes the palette's ground: its rows are read on it, the
// chosen one and the others, at each dpi.
class BuddyBoxHighContrast : public BuddyBox, public ::testing::WithParamInterface<int> {
 protected:
  // The dpi and the high contrast mode are set before the base opens the host window, so the
  // window is created under both.
  void SetUp() override {
    m_pDpi = std::make_unique<jvxtest::DpiGuard>(GetParam());
    ASSERT_TRUE(m_pDpi->IsSet());
    DuiLib::CPaintManagerUI::SetHighContrast(true);
    BuddyBox::SetUp();
  }
  // Held by the fixture and not by SetUp, so the dpi lasts through the test body and TearDown.
  std::unique_ptr<jvxtest::DpiGuard> m_pDpi;
};

TEST_P(BuddyBoxHighContrast, ThePopupsRowsCanBeRead) {
  MakeBox(300);
  CSession s(m_host.GetHWND());
  ASSERT_TRUE(s.SetText("buddy_input", "a"));
  ASSERT_TRUE(m_pHandler->IsResultsWndVisible());
  // At least two rows are needed to show both the chosen look and the ordinary one. "a" finds
  // three people: Anna, Carl and Dora.
  ASSERT_GE(ShownRows().size(), 2u);
  HWND hPopup = m_pHandler->GetResultsWnd()->GetHWND();
  EXPECT_LAYOUT(hPopup);
  EXPECT_TRUE(SavePicture(hPopup, "people-search-high-contrast-" + std::to_string(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Dpi, BuddyBoxHighContrast, ::testing::Values(96, 144), jvxtest::DpiName());

TEST_F(BuddyBox, ChipsAndTheInputAreLaidOutInRows) {
  struct Case {
    int nWidth;
    bool bSingleLine;
    std::string strAnn;
    std::string strBob;
    std::string strInput;
  };
  // A chip is its name's shaped width and 16; chips and the input are 6 apart.
  const int a = jvxtextref::UiWidth(u"Ann") + 16;
  const int b = jvxtextref::UiWidth(u"Bob Lee") + 16;
  // Writes a rectangle in the same form as Pos, so the two strings can be compared.
  const auto at = [](int l, int t, int r, int btm) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
           std::to_string(btm);
  };
  // Chips start 4 below the top of their row and the input fills its row's full height and
  // remaining width. In the single-line case the input keeps its 40 pixels at the right, from 60
  // to 100, so Bob ends at 54. As b is above 60, Bob starts left of the box, and Ann, ending at 48
  // - b, lies wholly outside it.
  const Case cases[] = {
      {300, false, at(0, 4, a, 28), at(a + 6, 4, a + 6 + b, 28), at(a + b + 12, 0, 300, 28)},
      {100, false, at(0, 4, a, 28), at(0, 32, b, 56), at(0, 56, 100, 84)},
      // A chip wider than the box ends at its edge.
      {60, false, at(0, 4, a, 28), at(0, 32, 60, 56), at(0, 56, 60, 84)},
      // One line: the input overflows and everything moves left to keep it in view.
      {100, true, at(54 - b - 6 - a, 4, 54 - b - 6, 28), at(54 - b, 4, 54, 28), at(60, 0, 100, 28)},
  };
  ASSERT_GT(b, 60);  // the 60-wide row's second chip is wider than its box
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nWidth);
    m_pHandler.reset();
    m_host.Root()->RemoveAll();
    MakeBox(c.nWidth, {{u"singleline", c.bSingleLine ? u"true" : u"false"}});
    // The prompt appears on the input only while the box has no chips: it is there before the
    // first Add and empty once both chips are in.
    m_pBox->SetPromptText(u"Add people");
    m_pBox->NeedUpdate();
    Pump();
    EXPECT_EQ(m_pBox->GetInput()->GetPromptText().str(), u"Add people");
    ASSERT_TRUE(m_pBox->Add(Chip(u"Ann", u"a@t")));
    ASSERT_TRUE(m_pBox->Add(Chip(u"Bob Lee", u"b@t")));
    Pump();
    EXPECT_EQ(Pos(m_pBox->GetItemAt(1)), c.strAnn);
    EXPECT_EQ(Pos(m_pBox->GetItemAt(2)), c.strBob);
    EXPECT_EQ(Pos(m_pBox->GetInput()), c.strInput);
    EXPECT_EQ(m_pBox->GetInput()->GetPromptText().str(), u"");
  }
}

// Found by the people search's user commands: the first press of a double click chose the row's
// person, the pop-up filled that row with the next one, and the second press chose that one too.
TEST_F(BuddyBox, ADoubleClickOnARowChoosesThatPersonOnly) {
  MakeBox(400);
  CSession s(m_host.GetHWND());
  // Setting an empty text lists all the candidates, which gives four rows to click on.
  ASSERT_TRUE(s.SetText("buddy_input", ""));
  ASSERT_TRUE(s.Focus("buddy_input"));
  ASSERT_EQ(ShownRows().size(), 4u);
  CSearchResultsWnd* pResults = m_pHandler->GetResultsWnd();
  // The pop-up is a window of its own, so its rows are clicked through a second session.
  CSession results(pResults->GetHWND());
  ASSERT_TRUE(DoubleClickControl(results, pResults->GetList()->GetItemAt(0)));
  EXPECT_EQ(Keys(), std::vector<std::string>{"anna@x.test"});
  EXPECT_EQ(ShownRows(),
            (std::vector<std::string>{"Bob <bob@y.test>", " <carl@z.test>", "dora@w.test"}));
}

}  // namespace
}  // namespace dialogtest
