// The settings window as users see it: opened through the core's factory in the account shapes
// users have, folded and expanded, each picture saved and checked whole by the layout check;
// besides, what that check cannot see: the footer inside the window, every tracking row painted
// and the audio choices arranged by their number and room.

#include <dui/Automation.h>
#include <dui/Render.h>
#include <gtest/gtest.h>
#include <jvxtest/Dpi.h>
#include <jvxtest/Layout.h>
#include <win/gdi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "DialogTestSupport.h"
#include "SettingSessionSupport.h"
#include "dialogs/PMIChangeReminder.h"
#include "dialogs/SchedulerPwdTip.h"
#include "scheduler/CoreSeams.h"

namespace settinggallery {
namespace {

using namespace settingsession;
using DuiLib::Automation::ControlState;

struct GalleryPictureKeeper : dialogtest::DialogTest {
  using DialogTest::PaintedTexts;
  using DialogTest::Picture;
};

// One account shape: its profile, then what the core sets on the window before it runs.
struct Shape {
  const char* szName;
  std::function<void()> fnProfile;
  W strMeetingKey;
  HostInfo host;
  std::function<void(ISettingWnd&)> fnPrepare;
  // Known layout faults, still to be mended: folded, then expanded.
  std::vector<std::string> vecFolded = {};
  std::vector<std::string> vecExpanded = {};
};
// What a shape shows besides, looked at and played once it is folded and checked.
using FoldedFn = std::function<void(CSession&, CDuiSettingWnd&)>;

// The settings window's known layout faults, still to be mended.

bool Inside(const RECT& rcInner, const RECT& rcOuter) {
  return rcInner.left >= rcOuter.left && rcInner.right <= rcOuter.right &&
         rcInner.top >= rcOuter.top && rcInner.bottom <= rcOuter.bottom;
}
bool HasArea(const RECT& rc) {
  return rc.right > rc.left && rc.bottom > rc.top;
}

// The image each input, close box and help mark of the window is painted with.
struct PaintedImage {
  const char* szControl;
  const char* szImage;
  bool bText;  // the control paints a text inside its frame
};
const PaintedImage kPaintedImages[] = {
    {"combo_schedulefor", "g_combox.svg", true},
    {"combo_meetingtemplate", "g_combox.svg", true},
    {"combo_wr_auto_time", "g_combox.svg", true},
    {"combo_wr_manaul_time", "g_combox.svg", true},
    {"combo_wr_user_options", "g_combox.svg", true},
    {"combo_authlist", "g_combox.svg", true},
    {"combo_tsp", "g_combox.svg", true},
    {"combo_jbhtime", "g_combox.svg", true},
    {"combo_inviteLanguage", "g_combox.svg", true},
    {"combo_meeting_summary_privilege", "g_combox.svg", true},
    {"combo_meeting_summary_template", "g_combox.svg", true},
    {"combo_meeting_query_privilege", "g_combox.svg", true},
    {"edit_pwd", "input_box.svg", true},
    {"edit_3rdPartyAudio", "input_box.svg", true},
    {"icon_disablepmi_warning_close", "note_close.svg", false},
    {"icon_using_web_setting_warning_close", "note_close.svg", false},
    {"btn_security_warning_close", "note_close.svg", false},
    {"icon_nojbh_warning_close", "note_close.svg", false},
    {"btn_encryption_note_close", "note_close.svg", false},
    {"btn_private_mode_note_close", "note_close.svg", false},
    {"lb_passwordhelp", "help_icon.svg", false},
    {"lb_passcode_embedded_help", "help_icon.svg", false},
    {"btn_waitingroom_help", "help_icon.svg", false},
    {"btn_invitees_help", "help_icon.svg", false},
    {"btn_chk_auto_meeting_aihm_help", "help_icon.svg", false},
    {"tooltip_enhanced_encryption", "help_icon.svg", false},
    {"tooltip_end_to_end_encryption", "help_icon.svg", false},
};

// The change reminder's logical height by user-interface language: Japanese 65, Polish and
// Russian 73, every other language 57.
const std::pair<int, LONG> kReminderHeights[] = {{0x0409, 57},
                                                 {0x0411, 65},
                                                 {0x0415, 73},
                                                 {0x0419, 73},
                                                 {0x040C, 57}};

LONG ReminderHeight(int nLanguage) {
  for (const auto& [nWith, nHeight] : kReminderHeights) {
    if (nWith == nLanguage) {
      return nHeight;
    }
  }
  ADD_FAILURE() << "no reminder height for language " << nLanguage;
  return 0;
}

// The user-interface languages of the gallery and their pictures' suffixes.
const std::pair<int, const char*> kLanguages[] = {{0x0409, "en"},
                                                  {0x0411, "ja"},
                                                  {0x0419, "ru"},
                                                  {0x040C, "fr"}};

class SettingGalleryBase : public SettingSession {
 protected:
  void SetUp() override {
    SettingSession::SetUp();
    // Both process-wide hooks the installation sets go back as they were.
    m_oldFactory = SetSettingWndFactory(nullptr);
    m_oldChanged = SetSettingChangedFunc(nullptr);
    InstallDuiSettingWnd();
  }
  void TearDown() override {
    SetSettingWndFactory(m_oldFactory);
    SetSettingChangedFunc(m_oldChanged);
    SettingSession::TearDown();
  }

  // The frames and icons each input, note close and help mark is painted with, as drawn.
  static void CheckPaintedImages(CSession& s) {
    jvxwin::ClearDrawingLog(s.GetHWND());
    InvalidateRect(s.GetHWND(), nullptr, FALSE);
    s.Wait(0);
    const std::vector<jvxwin::DrawRecord> vecLog = jvxwin::DrawingLog(s.GetHWND());
    // Only what the options panel shows whole is painted whole.
    const RECT rcShown = s.Query("rootOptionPanel").rcPos;
    for (const PaintedImage& want : kPaintedImages) {
      const ControlState control = s.Query(want.szControl);
      if (!control.bVisible || !HasArea(control.rcPos) || !Inside(control.rcPos, rcShown)) {
        continue;
      }
      const bool bPainted =
          std::any_of(vecLog.begin(), vecLog.end(), [&](const jvxwin::DrawRecord& r) {
            return r.strOp == "DrawImage" &&
                   U8(W(r.strImage.c_str())).rfind(want.szImage, 0) == 0 && HasArea(r.rc) &&
                   Inside(r.rc, control.rcPos);
          });
      EXPECT_TRUE(bPainted) << want.szControl << " is not painted with " << want.szImage;
      // Inside the row or group that holds it.
      DuiLib::CControlUI* pParent =
          s.GetManager()->FindControl(Wd(want.szControl).c_str())->GetParent();
      if (pParent && HasArea(pParent->GetPos())) {
        EXPECT_TRUE(Inside(control.rcPos, pParent->GetPos())) << want.szControl;
      }
      // A text keeps off the frame: 6 pixels at either side.
      for (const jvxwin::DrawRecord& r : vecLog) {
        if (r.strOp == "DrawText" && Inside(r.rc, control.rcPos) && want.bText) {
          EXPECT_GE(r.rc.left, control.rcPos.left + 6) << want.szControl;
          EXPECT_LE(r.rc.right, control.rcPos.right - 6) << want.szControl;
        }
      }
    }
  }

  // Every group of the options is as tall as its shown rows: no blank under them. A column is
  // as tall as its rows together; a row that shows nothing has no height (a row's items may be
  // shorter than the row, centred or not).
  static void CheckGroupHeights(CSession& s) {
    auto* pPanel =
        dynamic_cast<DuiLib::CContainerUI*>(s.GetManager()->FindControl(u"rootOptionPanel"));
    ASSERT_NE(pPanel, nullptr);
    // Above 96 dpi each scaled size may lose a pixel to rounding.
    const LONG nRounding = s.GetManager()->GetDpi() == USER_DEFAULT_SCREEN_DPI ? 0 : 1;
    std::function<void(DuiLib::CContainerUI&)> fnCheck = [&](DuiLib::CContainerUI& group) {
      const std::u16string strClass(group.GetClass());
      const bool bColumn = strClass == u"VerticalLayoutUI";
      const RECT rcInset = group.GetInset();
      LONG nRows = 0;
      int nShown = 0;
      for (int i = 0; i < group.GetCount(); ++i) {
        DuiLib::CControlUI* pRow = group.GetItemAt(i);
        if (!pRow->IsVisible() || pRow->IsFloat()) {
          continue;
        }
        const RECT rc = pRow->GetPos();
        const RECT rcPad = pRow->GetPadding();
        nRows += rc.bottom - rc.top + rcPad.top + rcPad.bottom + nRounding +
                 (nShown > 0 ? group.GetChildPadding() : 0);
        ++nShown;
        auto* pInner = dynamic_cast<DuiLib::CContainerUI*>(pRow);
        if (pInner && (std::u16string(pInner->GetClass()) == u"VerticalLayoutUI" ||
                       std::u16string(pInner->GetClass()) == u"HorizontalLayoutUI")) {
          fnCheck(*pInner);
        }
      }
      // The options panel is as tall as the window leaves it and scrolls.
      if (&group == pPanel || (!bColumn && nShown > 0)) {
        return;
      }
      const RECT rcGroup = group.GetPos();
      EXPECT_LE(rcGroup.bottom - rcGroup.top,
                nShown == 0 ? nRounding : rcInset.top + rcInset.bottom + nRows)
          << U8(W(group.GetName().GetData())) << " (" << U8(W(strClass.c_str())) << " at y "
          << rcGroup.top << ", first "
          << (group.GetCount() > 0 ? U8(W(group.GetItemAt(0)->GetName().GetData())) : std::string())
          << ") is taller than its " << nShown << " shown rows";
    };
    fnCheck(*pPanel);
  }

  // The account box shows its account whole, and a click on that text lands on the box.
  static void CheckAccountBox(CSession& s) {
    auto* pCombo = dynamic_cast<DuiLib::CComboUI*>(s.GetManager()->FindControl(u"combo_tsp"));
    ASSERT_NE(pCombo, nullptr);
    ASSERT_GE(pCombo->GetCurSel(), 0);
    const std::u16string strText(pCombo->GetItemAt(pCombo->GetCurSel())->GetText().GetData());
    ASSERT_FALSE(strText.empty());
    jvxwin::ClearDrawingLog(s.GetHWND());
    InvalidateRect(s.GetHWND(), nullptr, FALSE);
    s.Wait(0);
    const RECT rcBox = pCombo->GetPos();
    bool bDrawn = false;
    for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(s.GetHWND())) {
      if (r.strOp != "DrawText" || r.strText != strText) {
        continue;
      }
      bDrawn = true;
      // The whole text inside the box's frame, off its arrow.
      EXPECT_TRUE(HasArea(r.rc) && Inside(r.rc, rcBox)) << U8(W(strText.c_str()));
      // As wide as the row's font measures it, left of the arrow's room.
      const SIZE szText = DuiLib::CRenderEngine::NewGetTextSize(
          nullptr, s.GetManager(), RECT{0, 0, 9999, 9999}, strText.c_str(),
          pCombo->GetListInfo()->iFont, DT_SINGLELINE);
      EXPECT_LE(r.rc.left + szText.cx, rcBox.right - pCombo->GetTextPadding().right);
      const POINT pt{(r.rc.left + r.rc.right) / 2, (r.rc.top + r.rc.bottom) / 2};
      EXPECT_EQ(s.GetManager()->FindControl(pt), pCombo);
    }
    EXPECT_TRUE(bDrawn) << "the account's text is not painted";
  }

  // The options end where their last shown row ends: no blank band above the footer.
  static void CheckNoBlankBelowTheOptions(CSession& s) {
    auto* pPanel =
        dynamic_cast<DuiLib::CContainerUI*>(s.GetManager()->FindControl(u"rootOptionPanel"));
    ASSERT_NE(pPanel, nullptr);
    LONG nLast = pPanel->GetPos().top + pPanel->GetInset().top;
    int nRows = 0;
    for (int i = 0; i < pPanel->GetCount(); ++i) {
      DuiLib::CControlUI* pRow = pPanel->GetItemAt(i);
      if (pRow->IsVisible() && !pRow->IsFloat()) {
        nLast = std::max(nLast, pRow->GetPos().bottom + pRow->GetPadding().bottom);
        ++nRows;
      }
    }
    // Above 96 dpi each row may add a pixel of rounding.
    const LONG nRounding = s.GetManager()->GetDpi() == USER_DEFAULT_SCREEN_DPI ? 0 : nRows;
    EXPECT_LE(pPanel->GetPos().bottom - pPanel->GetInset().bottom - nLast, nRounding)
        << "blank band under the options";
  }

  // What one state of one shape shows, checked as it is seen.
  void Check(CSession& s,
             CDuiSettingWnd& wnd,
             const std::string& strPicture,
             const std::vector<std::string>& vecKnown,
             bool bJustShown = true) {
    SCOPED_TRACE(strPicture);
    s.Wait(50);  // the deferred relayout
    CheckPaintedImages(s);
    CheckGroupHeights(s);
    CheckNoBlankBelowTheOptions(s);
    // The fold buttons carry their names for a screen reader.
    for (const auto& [szButton, nName] :
         {std::pair{u"btn_more", 5170u}, std::pair{u"btn_less", 5171u}}) {
      DuiLib::CControlUI* pButton = s.GetManager()->FindControl(szButton);
      ASSERT_NE(pButton, nullptr);
      EXPECT_EQ(U8(W(pButton->GetAccObject()->GetDisplayName().GetData())),
                U8(LoadResStringEx(nName)));
    }
    EXPECT_TRUE(GalleryPictureKeeper::Picture(s.GetHWND(), strPicture));
    EXPECT_LAYOUT(s.GetHWND(), vecKnown);
    RECT rcClient{};
    GetClientRect(s.GetHWND(), &rcClient);
    for (const char* szButton : {"btn_continue", "btn_cancel"}) {
      const ControlState button = s.Query(szButton);
      EXPECT_TRUE(button.bVisible) << szButton;
      EXPECT_TRUE(HasArea(button.rcPos) && Inside(button.rcPos, rcClient)) << szButton;
    }
    // Every tracking row that is shown is painted inside its panel.
    const RECT rcTracking = s.Query("panel_tracking").rcPos;
    for (const auto& pRow : wnd.m_vecTrackingRows) {
      const bool bShown = pRow->IsRequired() || wnd.m_bMoreOptionsShown;
      EXPECT_EQ(pRow->IsVisible(), bShown);
      if (bShown) {
        const RECT rc = pRow->GetCombo()->GetPos();
        EXPECT_TRUE(HasArea(rc) && Inside(rc, rcTracking));
      }
    }
    CheckAudioArrangement(s);
    CheckLinksOnTheirLines(s);
    // Expanded from btn_more, options that scroll are scrolled down to the advanced rows (what
    // the user changes afterwards scrolls as the user leaves it).
    if (bJustShown && wnd.m_bMoreOptionsShown && wnd.m_pRootOptionPanel->GetScrollRange().cy > 0) {
      EXPECT_GT(wnd.m_pRootOptionPanel->GetScrollPos().cy, 0);
    }
  }

  // Each link beside a text stands on the line of that text, off its end. Every pair the window
  // shows is checked: a pair out of view is scrolled into it first, and the scroll goes back.
  static void CheckLinksOnTheirLines(CSession& s) {
    const std::pair<const char*, const char*> kPairs[] = {
        {"chk_publicEvent", "txt_publicEvent"},
        {"domain_digest", "link_domain_edit"},
        {"country_digest", "link_country_select"},
        {"lb_approve_or_block", "link_ab_country_edit"}};
    auto* pPanel =
        dynamic_cast<DuiLib::CContainerUI*>(s.GetManager()->FindControl(u"rootOptionPanel"));
    ASSERT_NE(pPanel, nullptr);
    const SIZE szScroll = pPanel->GetScrollPos();
    const int nDpi = s.GetManager()->GetDpi();
    for (const auto& [szText, szLink] : kPairs) {
      if (!s.Query(szLink).bVisible || !s.Query(szText).bVisible) {
        continue;  // the window does not show the pair
      }
      const RECT rcShown = s.Query("rootOptionPanel").rcPos;
      const RECT rcBoth = s.Query(szText).rcPos;
      if (!Inside(rcBoth, rcShown) || !Inside(s.Query(szLink).rcPos, rcShown)) {
        // The pair's line to the top of the options.
        pPanel->SetScrollPos(
            SIZE{szScroll.cx, pPanel->GetScrollPos().cy + rcBoth.top - rcShown.top});
        s.Wait(0);
      }
      const ControlState text = s.Query(szText);
      const ControlState link = s.Query(szLink);
      if (!Inside(link.rcPos, s.Query("rootOptionPanel").rcPos) ||
          !Inside(text.rcPos, s.Query("rootOptionPanel").rcPos)) {
        ADD_FAILURE() << szText << " and " << szLink << " cannot be scrolled into view";
        continue;
      }
      jvxwin::ClearDrawingLog(s.GetHWND());
      InvalidateRect(s.GetHWND(), nullptr, FALSE);
      s.Wait(0);
      std::vector<RECT> vecText;
      std::vector<RECT> vecLink;
      for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(s.GetHWND())) {
        if (r.strOp == "DrawText" && HasArea(r.rc)) {
          if (Inside(r.rc, text.rcPos)) {
            vecText.push_back(r.rc);
          } else if (Inside(r.rc, link.rcPos)) {
            vecLink.push_back(r.rc);
          }
        }
      }
      if (vecText.size() != 1 || vecLink.size() != 1) {
        ADD_FAILURE() << szText << " paints " << vecText.size() << " runs and " << szLink
                      << " paints " << vecLink.size() << ": one line each expected";
        continue;
      }
      EXPECT_LE(
          std::abs((vecText[0].top + vecText[0].bottom) - (vecLink[0].top + vecLink[0].bottom)), 4)
          << szLink << " is not on the line of " << szText;
      EXPECT_GE(vecLink[0].left - vecText[0].right, 8 * nDpi / USER_DEFAULT_SCREEN_DPI)
          << szLink << " touches the text of " << szText;
    }
    if (pPanel->GetScrollPos().cy != szScroll.cy) {
      pPanel->SetScrollPos(szScroll);
      s.Wait(0);
    }
  }

  // More than three choices: two columns of the tile; up to three: one row, unless their texts
  // need more than the row has, then one a line in the tile.
  static void CheckAudioArrangement(CSession& s) {
    if (!s.Query("group_audioOption").bVisible) {
      return;
    }
    std::vector<RECT> vecShown;
    for (const char* szName :
         {"radiobtn_audio_telephony", "radiotsp_audio_telephony", "radiobtn_audio_voip",
          "radiobtn_audio_both", "radiobtn_audio_3rd"}) {
      const ControlState choice = s.Query(szName);
      if (choice.bVisible) {
        vecShown.push_back(choice.rcPos);
      }
    }
    ASSERT_FALSE(vecShown.empty());
    // No choice covers another.
    for (size_t i = 0; i < vecShown.size(); ++i) {
      for (size_t j = i + 1; j < vecShown.size(); ++j) {
        const RECT& a = vecShown[i];
        const RECT& b = vecShown[j];
        const bool bOverlap =
            a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        EXPECT_FALSE(bOverlap) << "audio choices " << i << " and " << j << " overlap";
      }
    }
    // With telephone-service accounts the account combo goes with the telephone choices only.
    if (s.Query("radiotsp_audio_telephony").bVisible) {
      const bool bTelephone =
          s.Query("radiotsp_audio_telephony").bChecked || s.Query("radiobtn_audio_both").bChecked;
      EXPECT_EQ(s.Query("combo_tsp").bVisible, bTelephone);
    }
    const ControlState tile = s.Query("audioLayout");
    const ControlState row = s.Query("audioSimpleLayout");
    EXPECT_NE(tile.bVisible, row.bVisible);
    const RECT rcHolder = tile.bVisible ? tile.rcPos : row.rcPos;
    for (const RECT& rc : vecShown) {
      EXPECT_TRUE(HasArea(rc) && Inside(rc, rcHolder));
    }
    if (vecShown.size() > 3) {
      EXPECT_TRUE(tile.bVisible);
      EXPECT_EQ(vecShown[0].top, vecShown[1].top);
      EXPECT_GT(vecShown[2].top, vecShown[0].top);
    } else if (row.bVisible) {
      for (const RECT& rc : vecShown) {
        EXPECT_EQ(rc.top, vecShown[0].top);
      }
    } else {
      for (size_t i = 1; i < vecShown.size(); ++i) {
        EXPECT_GT(vecShown[i].top, vecShown[i - 1].top);
      }
    }
  }

  // Each shape in each language the gallery shows: every language has the English texts, with
  // its own window width and heights.
  void Show(const Shape& shape,
            const FoldedFn& fnFolded = nullptr,
            const FoldedFn& fnExpanded = nullptr) {
    for (const auto& [nLanguage, szSuffix] : kLanguages) {
      SCOPED_TRACE(szSuffix);
      ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", nLanguage));
      ShowIn(shape, std::string(szSuffix), fnFolded, fnExpanded);
    }
  }
  void ShowIn(const Shape& shape,
              const std::string& strLanguage,
              const FoldedFn& fnFolded,
              const FoldedFn& fnExpanded = nullptr) {
    SCOPED_TRACE(shape.szName);
    shape.fnProfile();
    std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(W(), shape.strMeetingKey, shape.host, 0);
    ASSERT_TRUE(pWnd);
    auto* pDui = dynamic_cast<CDuiSettingWnd*>(pWnd.get());
    ASSERT_NE(pDui, nullptr);
    if (shape.fnPrepare) {
      shape.fnPrepare(*pWnd);
    }
    const std::string strName = std::string("gallery-") + shape.szName + "-" + strLanguage + "-" +
                                std::to_string(jvxwin::SettingInt("dpi", USER_DEFAULT_SCREEN_DPI));
    int nLooks = 0;
    DuiLib::Automation::RegisterDriver(
        "DUIMainFrame",
        DuiLib::Automation::Script({Look([&](CSession& s) {
                                      Check(s, *pDui, strName + "-folded", shape.vecFolded);
                                      if (fnFolded) {
                                        fnFolded(s, *pDui);
                                      }
                                      ++nLooks;
                                    }),
                                    Click("btn_more"), Look([&](CSession& s) {
                                      EXPECT_TRUE(pDui->m_bMoreOptionsShown);
                                      Check(s, *pDui, strName + "-expanded", shape.vecExpanded);
                                      if (fnExpanded) {
                                        fnExpanded(s, *pDui);
                                      }
                                      ++nLooks;
                                    }),
                                    [](CSession& s) { s.Close(0); }}));
    pWnd->ShowModal(nullptr);
    EXPECT_EQ(nLooks, 2);
  }

  SettingWndFactory m_oldFactory;
  SettingChangedFunc m_oldChanged;
};

// Each shape at each dpi the gallery shows, a test of its own.
class SettingGallery : public SettingGalleryBase, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SettingGalleryBase::SetUp();
    m_pDpi = std::make_unique<jvxtest::DpiGuard>(GetParam());
    ASSERT_TRUE(m_pDpi->IsSet());
  }
  void TearDown() override {
    m_pDpi.reset();
    SettingGalleryBase::TearDown();
  }
  std::unique_ptr<jvxtest::DpiGuard> m_pDpi;
};

TEST_P(SettingGallery, ABasicAccount) {
  // The web-setting warning's sentence and its link each stand whole on a line: side by side
  // they broke in their middles, "web." alone under the sentence; and off the note's edge.
  const FoldedFn fnWarning = [](CSession& s, CDuiSettingWnd&) {
    jvxwin::ClearDrawingLog(s.GetHWND());
    InvalidateRect(s.GetHWND(), nullptr, FALSE);
    s.Wait(0);
    const std::vector<jvxwin::DrawRecord> vecLog = jvxwin::DrawingLog(s.GetHWND());
    const std::pair<const char*, std::u16string> kLines[] = {
        {"lb_using_web_setting_warning",
         u"Some settings are controlled by your account on the web."},
        {"lb_change_setting_link", u"Change the settings on the web"}};
    const RECT rcNote = s.Query("panel_usingwebsetting_warning").rcPos;
    for (const auto& [szControl, strWhole] : kLines) {
      const ControlState control = s.Query(szControl);
      ASSERT_TRUE(control.bVisible) << szControl;
      std::vector<std::u16string> vecDrawn;
      for (const jvxwin::DrawRecord& r : vecLog) {
        if (r.strOp == "DrawText" && HasArea(r.rc) && Inside(r.rc, control.rcPos)) {
          vecDrawn.push_back(r.strText);
          // Off the note's coloured edge, not flush with it.
          EXPECT_GE(r.rc.left, rcNote.left + 6) << szControl;
        }
      }
      EXPECT_EQ(vecDrawn, std::vector<std::u16string>{strWhole}) << szControl;
    }
  };
  Show({"basic", [this] { LoadBasic(Host()); }, W(), HostInfo(), nullptr, {}, {}}, fnWarning);
}

TEST_P(SettingGallery, ARichAccount) {
  Show({"rich", [this] { Load(Rich()); }, W(), HostInfo(), nullptr, {}, {}});
}

TEST_P(SettingGallery, TwoTelephoneServiceAccountsWithEachAudioChoice) {
  struct Choice {
    const char* szName;
    const char* szBit;
    bool bAccounts;  // the account combo is shown
  };
  const Choice kChoices[] = {{"tsp-computer", "UserOption2Bit54", false},
                             {"tsp-telephone", "UserOption1Bit22", true},
                             {"tsp-both", "UserOption1Bit35", true}};
  for (const Choice& choice : kChoices) {
    const char* szBit = choice.szBit;
    const bool bAccounts = choice.bAccounts;
    Show({choice.szName, [this, szBit] { Load(Tsp(szBit)); }, W(), HostInfo(), nullptr, {}, {}},
         [bAccounts](CSession& s, CDuiSettingWnd&) {
           EXPECT_EQ(s.Query("combo_tsp").bVisible, bAccounts);
           if (bAccounts) {
             CheckAccountBox(s);
           }
         });
  }
}

// Computer audio saved with the meeting, then the user takes the telephone: the account box
// shows, wide enough for its account, and the options are laid out anew around it.
TEST_P(SettingGallery, TwoTelephoneServiceAccountsComputerAudioSavedThenTelephone) {
  Show({"tsp-computer-then-telephone",
        [this] { Load(Tsp(nullptr)); },
        W(u"1112223334"),
        HostInfo(),
        [](ISettingWnd& wnd) { wnd.GetDataFromJson(u"{\"tspAudioOption\":3}", true); },
        {},
        {}},
       [this](CSession& s, CDuiSettingWnd& wnd) {
         EXPECT_TRUE(s.Query("radiobtn_audio_voip").bChecked);
         EXPECT_FALSE(s.Query("combo_tsp").bVisible);
         ASSERT_TRUE(s.Select("radiotsp_audio_telephony"));
         s.Wait(50);  // the deferred relayout
         EXPECT_TRUE(s.Query("combo_tsp").bVisible);
         CheckAccountBox(s);
         Check(s, wnd,
               "gallery-tsp-computer-then-telephone-" + std::to_string(GetUserDefaultUILanguage()) +
                   "-" + std::to_string(GetParam()) + "-telephone",
               {});
       });
}

TEST_P(SettingGallery, TrackingFieldsOptionalAndRequiredOneLeftEmpty) {
  Show({"tracking",
        [this] {
          Load(Host()
                   .TrackingField("t1", "Cost centre", "A^^^B", true)
                   .TrackingField("t2", "Project", "P1^^^P2", true, "P2")
                   .TrackingField("t3", "Region", "North^^^South", false));
        },
        W(),
        HostInfo(),
        nullptr,
        {},
        {}});
}

// An account offered the join-before-host time, with each of its times chosen: the combo shows
// the time whole and the text after it stands whole, in every language and dpi.
TEST_P(SettingGallery, TheJoinBeforeHostTime) {
  for (const int nMinutes : {0, 15}) {
    SCOPED_TRACE(nMinutes);
    const std::string strName = "jbh-time-" + std::to_string(nMinutes);
    Show({strName.c_str(),
          [this] { Load(Host().Bit("UserOption3Bit27")); },
          W(),
          HostInfo(),
          [nMinutes](ISettingWnd& wnd) {
            wnd.GetDataFromJson(Wd("{\"jbhPriorTime\":" + std::to_string(nMinutes) + "}"), true);
          },
          {},
          {}});
  }
}

TEST_P(SettingGallery, AnExistingMeeting) {
  Show({"existing", [this] { Load(Host()); }, W(u"1112223334"), HostInfo(), nullptr, {}, {}});
}

// Without a personal meeting id its choice is hidden: the meeting-id group is as tall as the
// one choice it shows.
TEST_P(SettingGallery, AnAccountWithoutAPersonalMeetingId) {
  Show({"no-personal-meeting-id",
        [this] { Load(Host().Key("roomMeetingId", "")); },
        W(),
        HostInfo(),
        nullptr,
        {},
        {}},
       [](CSession& s, CDuiSettingWnd&) {
         EXPECT_FALSE(s.Query("personal_meetingid").bVisible);
         EXPECT_TRUE(s.Query("new_meetingid").bVisible);
       });
}

TEST_P(SettingGallery, AnOccurrenceOfARecurringMeeting) {
  Show({"occurrence",
        [this] { Load(Host().Bit("UserOption6Bit23")); },
        W(u"1112223334"),
        HostInfo(),
        [](ISettingWnd& wnd) {
          wnd.LoadApptInfo(u"{\"originalStartTime\":1700000000,\"recurrence\":true}");
        },
        {},
        {}});
}

// The rich account's occurrence of a recurring meeting, every option the profile can lock locked.
TEST_P(SettingGallery, ALockedOccurrenceOfTheRichAccount) {
  Show({"rich-locked-occurrence",
        [this] { Load(RichLockedOccurrence()); },
        W(u"1112223334"),
        HostInfo(),
        [](ISettingWnd& wnd) {
          wnd.LoadApptInfo(u"{\"originalStartTime\":1700000000,\"recurrence\":true}");
        },
        {},
        {}},
       [](CSession& s, CDuiSettingWnd&) {
         // Locked on: the passcode shows, and cannot be turned off.
         EXPECT_TRUE(s.Query("chk_password").bVisible);
         EXPECT_FALSE(s.Query("chk_password").bEnabled);
       });
}

// A free account whose feature bit 3 lifts the time limit: the tip above the options has its
// text.
TEST_P(SettingGallery, AFreeAccountWithFeatureBit3) {
  Show({"free-feature-bit-3",
        [this] { LoadBasic(Host().Key("supportFeatureOptions", 8)); },
        W(),
        HostInfo(),
        nullptr,
        {},
        {}},
       [](CSession& s, CDuiSettingWnd&) {
         const ControlState tip = s.Query("schedule_epidemic_tip");
         EXPECT_TRUE(tip.bVisible);
         EXPECT_EQ(tip.strText, U8(LoadResStringEx(5406)));
       });
}

TEST_P(SettingGallery, SchedulingForAnotherUser) {
  HostInfo boss;
  boss.hostId = u"boss-1";
  boss.email = u"boss@x.test";
  boss.displayName = u"Boss";
  boss.pmi = u"5556667777";
  Show({"schedule-for",
        [this] {
          Load(Host().ScheduleFor("boss-1", "boss@x.test", "5556667777"));
          HostProfileBuilder b = Host().Bits({"IsPasswordOnByDefault", "IsHostVideoOnByDefault"});
          b.Key("hostId", "boss-1").Key("email", "boss@x.test").Key("roomMeetingId", "5556667777");
          AddBoss(W(u"boss-1"), b);
        },
        W(),
        boss,
        nullptr,
        {},
        {}});
}

TEST_P(SettingGallery, ThePersonalMeeting) {
  Show({"personal-meeting",
        [this] { Load(Host()); },
        W(),
        HostInfo(),
        [](ISettingWnd& wnd) {
          wnd.GetDataFromJson(u"{\"usePMI\":true,\"meetingPassword\":\"314159\"}", true);
        },
        {},
        {}});
}

// The options group and the tracking rows hold every row under a change reminder, as tall as the
// reminder is in the user's language.
void ExpectHoldsItsRows(CSession& s, const char* szGroup) {
  auto* pGroup =
      dynamic_cast<DuiLib::CContainerUI*>(s.GetManager()->FindControl(Wd(szGroup).c_str()));
  ASSERT_NE(pGroup, nullptr) << szGroup;
  const LONG nRounding = s.GetManager()->GetDpi() == USER_DEFAULT_SCREEN_DPI ? 0 : 2;
  for (int i = 0; i < pGroup->GetCount(); ++i) {
    DuiLib::CControlUI* pRow = pGroup->GetItemAt(i);
    if (pRow->IsVisible() && !pRow->IsFloat()) {
      EXPECT_LE(pRow->GetPos().bottom, pGroup->GetPos().bottom + nRounding)
          << U8(W(pRow->GetName().GetData())) << " of " << szGroup << " lies below it";
    }
  }
}

// The personal meeting expanded: an option changed raises the reminder inside the options group.
TEST_P(SettingGallery, AnOptionChangedOnThePersonalMeeting) {
  Show({"personal-meeting-option-changed",
        [this] { Load(Host().TrackingField("t1", "Cost centre", "A^^^B", false)); },
        W(),
        HostInfo(),
        [](ISettingWnd& wnd) { wnd.GetDataFromJson(u"{\"usePMI\":true}", true); },
        {},
        {}},
       nullptr, [this](CSession& s, CDuiSettingWnd& wnd) {
         auto* pGroup = dynamic_cast<DuiLib::CContainerUI*>(
             s.GetManager()->FindControl(u"group_meetingOption"));
         ASSERT_NE(pGroup, nullptr);
         std::string strOption;
         for (int i = 0; i < pGroup->GetCount() && strOption.empty(); ++i) {
           DuiLib::CControlUI* p = pGroup->GetItemAt(i);
           if (p->IsVisible() && p->IsEnabled() && p->GetInterface(u"CheckBox")) {
             strOption = U8(W(p->GetName().GetData()));
           }
         }
         ASSERT_FALSE(strOption.empty());
         ASSERT_TRUE(s.Check(strOption, !s.Query(strOption).bChecked)) << strOption;
         s.Wait(50);
         // The option the user changed stays in view.
         EXPECT_TRUE(Inside(s.Query(strOption).rcPos, s.Query("rootOptionPanel").rcPos));
         ASSERT_NE(wnd.m_pChangeReminder, nullptr) << strOption;
         ExpectHoldsItsRows(s, "group_meetingOption");
         Check(s, wnd,
               "gallery-personal-meeting-option-reminder-" +
                   std::to_string(GetUserDefaultUILanguage()) + "-" + std::to_string(GetParam()),
               {}, false);
       });
}

// The personal meeting: a value typed into a tracking row raises the reminder under the row,
// which grows by the reminder's height and keeps its name whole.
TEST_P(SettingGallery, ATrackingValueTypedOnThePersonalMeeting) {
  Show({"personal-meeting-tracking-typed",
        [this] { Load(Host().TrackingField("t1", "Cost centre", "A^^^B", true)); },
        W(),
        HostInfo(),
        [](ISettingWnd& wnd) { wnd.GetDataFromJson(u"{\"usePMI\":true}", true); },
        {},
        {}},
       [this](CSession& s, CDuiSettingWnd& wnd) {
         ASSERT_FALSE(wnd.m_vecTrackingRows.empty());
         CTrackingFieldItem& row = *wnd.m_vecTrackingRows.front();
         ASSERT_TRUE(row.GetRow()->IsVisible());
         const LONG nBefore = row.GetRow()->GetFixedHeight();
         row.GetCombo()->SetText(u"C-42");
         wnd.OnTrackingFieldTextChanged(row, row.GetCombo());
         s.Wait(50);
         ASSERT_NE(wnd.m_pChangeReminder, nullptr);
         const LONG nReminder = wnd.m_pChangeReminder->GetPanel()->GetFixedHeight();
         EXPECT_NEAR(row.GetRow()->GetFixedHeight() - nBefore, nReminder, 1);
         ExpectHoldsItsRows(s, "panel_tracking");
         Check(s, wnd,
               "gallery-personal-meeting-tracking-reminder-" +
                   std::to_string(GetUserDefaultUILanguage()) + "-" + std::to_string(GetParam()),
               {}, false);
       });
}

// The passcode tip over the real window, with many rules and a passcode that breaks some: it lies
// on the monitor's work area, inside the window across, and paints every rule line whole.
struct TipCase {
  const char* szName;
  int nRules;
  const char* szPasscode;
  uint32_t nBroken;  // the rows shown as not met
  bool bRich = false;
  int nRoomBelow = 0;  // when set: the window dragged down until this much is left below the edit
};
void PrintTo(const TipCase& c, std::ostream* pOut) {
  *pOut << c.szName;
}

// Each tip case at each dpi the gallery shows.
class SettingGalleryTip : public SettingGalleryBase,
                          public ::testing::WithParamInterface<std::tuple<TipCase, int>> {
 protected:
  void SetUp() override {
    SettingGalleryBase::SetUp();
    m_pDpi = std::make_unique<jvxtest::DpiGuard>(std::get<1>(GetParam()));
    ASSERT_TRUE(m_pDpi->IsSet());
  }
  void TearDown() override {
    m_pDpi.reset();
    SettingGalleryBase::TearDown();
  }
  void ShowTip(const TipCase& c, const std::string& strLanguage);

  // A passcode typed over the personal meeting's raises the change reminder under the passcode
  // row: its text as tall as the reminder, the reminder as tall as its panel.
  static void CheckChangeReminder(const CDuiSettingWnd& wnd, bool bShown) {
    ASSERT_EQ(wnd.m_pChangeReminder != nullptr, bShown);
    if (!bShown) {
      return;
    }
    DuiLib::CControlUI* pPanel = wnd.m_pChangeReminder->GetPanel();
    DuiLib::CControlUI* pLabel = wnd.m_pChangeReminder->GetTextLabel();
    ASSERT_EQ(pPanel, wnd.m_pPanelMeetingpasswordChangeReminder);
    ASSERT_NE(pLabel, nullptr);
    EXPECT_TRUE(pPanel->IsVisible());
    const RECT rcPanel = pPanel->GetPos();
    const RECT rcLabel = pLabel->GetPos();
    // The logical height in the window's pixels.
    const LONG nPixels = ReminderHeight(GetUserDefaultUILanguage()) *
                         jvxwin::SettingInt("dpi", USER_DEFAULT_SCREEN_DPI) /
                         USER_DEFAULT_SCREEN_DPI;
    EXPECT_EQ(rcPanel.bottom - rcPanel.top, nPixels);
    EXPECT_EQ(rcLabel.bottom - rcLabel.top, nPixels);
    EXPECT_TRUE(Inside(rcLabel, rcPanel));
  }
  std::unique_ptr<jvxtest::DpiGuard> m_pDpi;
};

TEST_P(SettingGalleryTip, ThePasscodeTipStaysInsideTheWindowWithEveryRuleWhole) {
  for (const auto& [nLanguage, szSuffix] : kLanguages) {
    SCOPED_TRACE(szSuffix);
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", nLanguage));
    ShowTip(std::get<0>(GetParam()), szSuffix);
  }
}

void SettingGalleryTip::ShowTip(const TipCase& c, const std::string& strLanguage) {
  Load((c.bRich ? Rich() : Host())
           .Bit("IsPasswordOnByDefault")
           .Key("passwordRulesOption", c.nRules)
           .Key("passwordMinLength", 8)
           .Key("passwordConsecutiveLength", 4));
  std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(W(), W(), HostInfo(), 0);
  ASSERT_TRUE(pWnd);
  auto* pDui = dynamic_cast<CDuiSettingWnd*>(pWnd.get());
  ASSERT_NE(pDui, nullptr);
  const int nDpi = std::get<1>(GetParam());
  const std::string strName = std::string("gallery-passcode-tip-") + c.szName + "-" + strLanguage +
                              "-" + std::to_string(nDpi);
  int nLooks = 0;
  DuiLib::Automation::RegisterDriver(
      "DUIMainFrame",
      DuiLib::Automation::Script(
          {Look([&](CSession& s) {
             s.Wait(50);  // the first deferred relayout sizes the window to its options
             pDui->m_pChkPassword->SetCheck(true, true);
             if (c.nRoomBelow > 0) {
               RECT rcWnd{};
               ::GetWindowRect(s.GetHWND(), &rcWnd);
               MONITORINFO info{};
               info.cbSize = sizeof(info);
               ::GetMonitorInfoW(::MonitorFromWindow(s.GetHWND(), MONITOR_DEFAULTTONEAREST), &info);
               const int nTop =
                   info.rcWork.bottom - c.nRoomBelow - s.Query("edit_pwd").rcPos.bottom;
               ::MoveWindow(s.GetHWND(), rcWnd.left, nTop, rcWnd.right - rcWnd.left,
                            rcWnd.bottom - rcWnd.top, TRUE);
             }
           }),
           [&](CSession& s) {
             EXPECT_TRUE(s.Focus("edit_pwd"));
             EXPECT_TRUE(s.SetText("edit_pwd", c.szPasscode));
           },
           Look([&](CSession& s) {
             ++nLooks;
             ASSERT_NE(pDui->m_pPwdTipHelper, nullptr);
             CSchedulerPwdTip* pTip = pDui->m_pPwdTipHelper->GetTip();
             ASSERT_NE(pTip, nullptr);
             ASSERT_TRUE(pTip->IsWindow() && pTip->IsWindowVisible());
             const HWND hTip = pTip->GetHWND();
             EXPECT_TRUE(GalleryPictureKeeper::Picture(s.GetHWND(), strName + "-window"));
             // Known layout faults, still to be mended; dragged low, the window passes the
             // work area on purpose.
             std::vector<std::string> vecKnown;
             if (c.nRoomBelow > 0) {
               vecKnown.push_back("screen window");
             }
             EXPECT_LAYOUT(s.GetHWND(), vecKnown);
             ::InvalidateRect(hTip, nullptr, FALSE);
             s.Wait(0);
             EXPECT_TRUE(GalleryPictureKeeper::Picture(hTip, strName));
             EXPECT_LAYOUT(hTip);

             // Below the edit, or above it when the work area has no room below; its arrow
             // pointing at the edit; on the work area and across inside the window it belongs to.
             RECT rcTip{};
             RECT rcWnd{};
             ::GetWindowRect(hTip, &rcTip);
             ::GetWindowRect(s.GetHWND(), &rcWnd);
             MONITORINFO info{};
             info.cbSize = sizeof(info);
             ASSERT_TRUE(::GetMonitorInfoW(
                 ::MonitorFromWindow(s.GetHWND(), MONITOR_DEFAULTTONEAREST), &info));
             EXPECT_TRUE(Inside(rcTip, info.rcWork));
             EXPECT_GE(rcTip.left, rcWnd.left);
             EXPECT_LE(rcTip.right, rcWnd.right);
             const RECT rcEdit = s.Query("edit_pwd").rcPos;
             POINT ptTop{(rcEdit.left + rcEdit.right) / 2, rcEdit.top};
             POINT ptBottom{ptTop.x, rcEdit.bottom};
             ::ClientToScreen(s.GetHWND(), &ptTop);
             ::ClientToScreen(s.GetHWND(), &ptBottom);
             const bool bBelow = c.nRoomBelow == 0;
             EXPECT_EQ(pTip->GetPlacement(), bBelow ? CPopupWindow::kBelow : CPopupWindow::kAbove);
             EXPECT_TRUE(pTip->IsArrowShown());
             if (bBelow) {
               EXPECT_EQ(rcTip.top, ptBottom.y - dialogtest::AtDpi(5, nDpi));
             } else {
               EXPECT_EQ(rcTip.bottom, ptTop.y + dialogtest::AtDpi(5, nDpi));
             }
             const int nArrowWidth = dialogtest::AtDpi(CPopupWindow::kArrowWidth, nDpi);
             const int nArrow =
                 rcTip.left +
                 static_cast<int>(static_cast<float>(rcTip.right - rcTip.left - nArrowWidth) *
                                  pTip->GetRatio()) +
                 nArrowWidth / 2;
             EXPECT_NEAR(nArrow, ptTop.x, 1);

             // Each shown rule: its row and text inside the tip's client area, its whole text
             // painted, its mark as the passcode left it.
             RECT rcClient{};
             ::GetClientRect(hTip, &rcClient);
             std::string strPainted;
             for (const std::string& strLine : GalleryPictureKeeper::PaintedTexts(hTip, false)) {
               strPainted += strLine + " ";
             }
             DuiLib::CPaintManagerUI* pManager = pTip->GetUiPaintManager();
             const char* const kLabels[] = {
                 "panel1_lb_text", "panel2_lb_text", "panel3_lb_text",           "panel4_lb_text",
                 "panel5_lb_text", "panel6_lb_text", "panel_consicutive_lb_text"};
             int nShown = 0;
             for (int i = 0; i < CSchedulerPwdTip::kRuleCount; ++i) {
               SCOPED_TRACE(kLabels[i]);
               const ControlState label = DuiLib::Automation::Query(pManager, kLabels[i]);
               const bool bRow = (c.nRules & (1 << i)) != 0;
               EXPECT_EQ(label.bVisible, bRow);
               if (!bRow) {
                 continue;
               }
               ++nShown;
               EXPECT_TRUE(HasArea(label.rcPos) && Inside(label.rcPos, rcClient));
               // A wrapped text is painted a line at a time; every word of it is there.
               std::istringstream words(label.strText);
               for (std::string strWord; words >> strWord;) {
                 EXPECT_NE(strPainted.find(strWord), std::string::npos) << strWord;
               }
               const bool bBroken = (c.nBroken & (1u << i)) != 0;
               auto* pLabel =
                   static_cast<DuiLib::CLabelUI*>(pManager->FindControl(Wd(kLabels[i]).c_str()));
               EXPECT_EQ(pLabel->GetTextColor(),
                         static_cast<DWORD>(bBroken ? CSchedulerPwdTip::kUnmetColor
                                                    : CSchedulerPwdTip::kMetColor));
             }
             EXPECT_GT(nShown, 0);
             CheckChangeReminder(*pDui, c.bRich);
           }),
           // Out of the edit and expanded, the window is whole too, the change reminder among it.
           [&](CSession& s) {
             EXPECT_TRUE(s.Blur("edit_pwd"));
             s.Wait(50);  // the deferred relayout
             // Where the options scroll, the user brings the fold button into view first.
             const RECT rcPanel = pDui->m_pRootOptionPanel->GetPos();
             const RECT rcMore = s.Query("btn_more").rcPos;
             if (rcMore.bottom > rcPanel.bottom) {
               const SIZE szPos = pDui->m_pRootOptionPanel->GetScrollPos();
               pDui->m_pRootOptionPanel->SetScrollPos(
                   SIZE{szPos.cx, szPos.cy + rcMore.bottom - rcPanel.bottom});
               s.Wait(0);
             }
           },
           Click("btn_more"), Look([&](CSession& s) {
             ++nLooks;
             s.Wait(50);  // the deferred relayout
             EXPECT_TRUE(pDui->m_bMoreOptionsShown);
             EXPECT_TRUE(GalleryPictureKeeper::Picture(s.GetHWND(), strName + "-window-expanded"));
             EXPECT_LAYOUT(s.GetHWND());
             CheckChangeReminder(*pDui, c.bRich);
             // Scrolled back up to the passcode row and what the reminder pushed down.
             pDui->m_pRootOptionPanel->SetScrollPos(SIZE{0, 0});
             s.Wait(0);
             EXPECT_TRUE(
                 GalleryPictureKeeper::Picture(s.GetHWND(), strName + "-window-expanded-top"));
             EXPECT_LAYOUT(s.GetHWND());
           })}));
  pWnd->ShowModal(nullptr);
  EXPECT_EQ(nLooks, 2);
}

// Digits only ends the check at once; the other six rules go together.
const TipCase kTipCases[] = {
    {"all-seven", 0x7F, "ab", 0x03},
    {"six-all-broken", 0x7E, "aaaa", 0x02 | 0x08 | 0x10 | 0x20 | 0x40},
    {"six-some-met", 0x7E, "Ab1", 0x02 | 0x10},
    {"rich", 0x7E, "aaaa", 0x02 | 0x08 | 0x10 | 0x20 | 0x40, true},
    // No room below the edit: the tip opens above it, not beside it out past the window.
    {"low-on-the-screen", 0x7E, "aaaa", 0x02 | 0x08 | 0x10 | 0x20 | 0x40, false, 120},
};
INSTANTIATE_TEST_SUITE_P(Shapes,
                         SettingGalleryTip,
                         ::testing::Combine(::testing::ValuesIn(kTipCases),
                                            ::testing::Values(96, 120, 144)),
                         [](const ::testing::TestParamInfo<std::tuple<TipCase, int>>& info) {
                           std::string s = std::get<0>(info.param).szName;
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s + "_Dpi" + std::to_string(std::get<1>(info.param));
                         });

TEST_P(SettingGallery, ADisabledPersonalMeetingIdWithItsClosableNote) {
  Show({"disabled-pmi", [this] { Load(Host().Bit("UserOption3Bit39")); }, W(), HostInfo(), nullptr},
       [](CSession& s, CDuiSettingWnd& wnd) {
         const ControlState note = s.Query("panel_disablepmi_warning");
         const ControlState label = s.Query("lb_disablepmi_warning");
         ASSERT_TRUE(note.bVisible);
         EXPECT_EQ(label.strText, U8(LoadResStringEx(5280)));
         // The label has the width its height was measured at, inside its note.
         EXPECT_EQ(label.rcPos.right - label.rcPos.left,
                   wnd.m_pLbDisablepmiWarning->GetFixedWidth());
         EXPECT_TRUE(Inside(label.rcPos, note.rcPos));
         EXPECT_TRUE(Inside(note.rcPos, s.Query("rootOptionPanel").rcPos));
         // Its text off the note's coloured edge, not flush with it, and off the close box.
         jvxwin::ClearDrawingLog(s.GetHWND());
         InvalidateRect(s.GetHWND(), nullptr, FALSE);
         s.Wait(0);
         const RECT rcClose = s.Query("icon_disablepmi_warning_close").rcPos;
         int nLines = 0;
         for (const jvxwin::DrawRecord& r : jvxwin::DrawingLog(s.GetHWND())) {
           if (r.strOp == "DrawText" && HasArea(r.rc) && Inside(r.rc, label.rcPos)) {
             ++nLines;
             EXPECT_GE(r.rc.left, note.rcPos.left + 6) << U8(W(r.strText.c_str()));
             EXPECT_LE(r.rc.right, rcClose.left) << U8(W(r.strText.c_str()));
           }
         }
         EXPECT_GT(nLines, 0);
         // The text stands as far off the note's top as off its bottom, and the note off the
         // web-setting note below it: glued, the two read as one box with two close boxes.
         const RECT rcNote = note.rcPos;
         EXPECT_NEAR(label.rcPos.top - rcNote.top, rcNote.bottom - label.rcPos.bottom, 1);
         const ControlState web = s.Query("panel_usingwebsetting_warning");
         ASSERT_TRUE(web.bVisible);
         EXPECT_GE(web.rcPos.top, rcNote.bottom + 6);
         EXPECT_TRUE(s.Click("icon_disablepmi_warning_close"));
         s.Wait(50);
         EXPECT_FALSE(s.Query("panel_disablepmi_warning").bVisible);
         EXPECT_EQ(Value(u"warning_5280"), std::optional<DWORD>(1));
         // Open again for the next language.
         EXPECT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"warning_5280", 0));
       });
}

TEST_P(SettingGallery, TheNewWaitingRoomFlow) {
  Show({"new-waiting-room",
        [this] {
          Load(RichOpen()
                   .Key("isSupportNewWaitingRoomJoinFlow", true)
                   .Key("isEnableNewWaitingRoom", true)
                   .Key("newWaitingRoomType", 3)
                   .Key("wrEveryoneAdmitTime", 5)
                   .Key("wrExtManuAdmitTime", 15));
        },
        W(),
        HostInfo(),
        nullptr,
        {},
        {}},
       [](CSession& s, CDuiSettingWnd&) {
         EXPECT_TRUE(s.Query("radiobtn_wr_auto_admit").bVisible);
         EXPECT_TRUE(s.Query("combo_wr_auto_time").bVisible);
       });
}

TEST_P(SettingGallery, TheAssistantOptions) {
  Show({"assistant", [this] { Load(RichOpen()); }, W(), HostInfo(), nullptr, {}, {}},
       [](CSession& s, CDuiSettingWnd&) {
         EXPECT_TRUE(s.Query("vl_aihm").bVisible);
         EXPECT_TRUE(s.Query("chk_auto_meeting_aihm").bVisible);
       });
}

TEST_P(SettingGallery, FourBossesWithLongNamesTheThirdChosen) {
  const std::string kEmails[] = {
      "alexandra.konstantinopoulou-vandersteen@subsidiary.example.test",
      "bartholomew.featherstonehaugh-cholmondeley@subsidiary.example.test",
      "christiane.wolkenstein-trostburg-rodenegg@headquarters.example.test",
      "dmitri.alexandrovich.rimsky-korsakov@subsidiary.example.test"};
  HostInfo boss;
  boss.hostId = u"boss-3";
  boss.email = Wd(kEmails[2]);
  boss.displayName = Wd(kEmails[2]);
  Show({"long-bosses",
        [&] {
          HostProfileBuilder own = Host();
          for (int i = 0; i < 4; ++i) {
            own.ScheduleFor("boss-" + std::to_string(i + 1), kEmails[i]);
          }
          Load(own);
          HostProfileBuilder b = Host();
          b.Key("hostId", "boss-3").Key("email", kEmails[2]);
          AddBoss(W(u"boss-3"), b);
        },
        W(),
        boss,
        nullptr,
        {},
        {}},
       [&](CSession& s, CDuiSettingWnd& wnd) {
         EXPECT_EQ(s.Query("combo_schedulefor").strText.rfind(kEmails[2], 0), 0u);
         // Profile names end with an ellipsis in their boxes.
         for (DuiLib::CComboUI* p :
              {wnd.m_pComboSchedulefor, wnd.m_pComboAuthList, wnd.m_pComboWrUserOptions,
               wnd.m_pComboMeetingtemplate, wnd.m_pComboMeetingSummaryTemplate}) {
           ASSERT_NE(p, nullptr);
           EXPECT_NE(p->GetTextStyle() & DT_END_ELLIPSIS, 0u) << U8(W(p->GetName().GetData()));
         }
       });
}

TEST_P(SettingGallery, TwelveLongAlternateHostsAllInTheirBox) {
  Show({"twelve-alternate-hosts",
        [this] { Load(Host().Bit("UserOption5Bit2")); },
        W(),
        HostInfo(),
        [](ISettingWnd& wnd) {
          auto& dui = dynamic_cast<CDuiSettingWnd&>(wnd);
          for (int i = 1; i <= 12; ++i) {
            dui.m_vecAlternateHosts.push_back(Wd("alternate.host.number" +
                                                 std::string(1, static_cast<char>('a' + i)) +
                                                 std::to_string(i) + "@co.example"));
          }
        },
        {},
        {}},
       nullptr);
}

// Long lists as large accounts bring them: twenty tracking fields of long names, thirty people
// to schedule for and thirty templates, the tracking rows every one shown and painted.
TEST_P(SettingGallery, ManyTrackingFieldsPeopleAndTemplatesOfLongNames) {
  Show({"many-tracking-people-templates",
        [this] {
          HostProfileBuilder b = Host();
          for (int i = 0; i < 20; ++i) {
            const std::string strName =
                "Project code of the regional office number " + std::to_string(i);
            b.TrackingField("t" + std::to_string(i), strName,
                            strName + " first choice^^^" + strName + " second choice", i % 3 == 0);
          }
          for (int i = 0; i < 30; ++i) {
            b.ScheduleFor(
                "person-" + std::to_string(i),
                "person.number" + std::to_string(i) + ".with-a-long-name@subsidiary.example.test");
            b.Template(
                "tpl-" + std::to_string(i),
                "Quarterly planning review of every regional sales office " + std::to_string(i), 0);
          }
          Load(b);
        },
        W(),
        HostInfo(),
        nullptr,
        {},
        {}},
       [](CSession&, CDuiSettingWnd& wnd) {
         EXPECT_EQ(wnd.m_vecTrackingRows.size(), 20u);
         ASSERT_NE(wnd.m_pComboMeetingtemplate, nullptr);
         EXPECT_GE(wnd.m_pComboMeetingtemplate->GetCount(), 30);
       });
}

TEST_P(SettingGallery, TheChangeReminderIsAsHighAsItsLanguageWants) {
  Load(Host().Bit("IsPasswordOnByDefault"));
  for (const auto& height : kReminderHeights) {
    const int nLanguage = height.first;
    const LONG nHeight = height.second;
    SCOPED_TRACE(nLanguage);
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", nLanguage));
    std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(W(), W(), HostInfo(), 0);
    auto* pDui = dynamic_cast<CDuiSettingWnd*>(pWnd.get());
    ASSERT_NE(pDui, nullptr);
    bool bLooked = false;
    DuiLib::Automation::RegisterDriver(
        "DUIMainFrame",
        DuiLib::Automation::Script(
            {[](CSession& s) { EXPECT_TRUE(s.Select("personal_meetingid")); },
             [](CSession& s) { EXPECT_TRUE(s.Check("chk_password", true)); },
             [](CSession& s) { EXPECT_TRUE(s.SetText("edit_pwd", "97531")); },
             [](CSession& s) { EXPECT_TRUE(s.Blur("edit_pwd")); }, Look([&](CSession& s) {
               s.Wait(50);
               bLooked = true;
               ASSERT_NE(pDui->m_pChangeReminder, nullptr);
               const RECT rcPanel = pDui->m_pChangeReminder->GetPanel()->GetPos();
               const RECT rcLabel = pDui->m_pChangeReminder->GetTextLabel()->GetPos();
               // The logical height in the window's pixels.
               const LONG nPixels = nHeight * GetParam() / USER_DEFAULT_SCREEN_DPI;
               EXPECT_EQ(rcPanel.bottom - rcPanel.top, nPixels);
               EXPECT_EQ(rcLabel.bottom - rcLabel.top, nPixels);
               EXPECT_TRUE(Inside(rcLabel, rcPanel));
               EXPECT_TRUE(GalleryPictureKeeper::Picture(
                   s.GetHWND(), "gallery-change-reminder-" + std::to_string(nLanguage)));
               EXPECT_LAYOUT(s.GetHWND());
             }),
             [](CSession& s) { s.Close(0); }}));
    pWnd->ShowModal(nullptr);
    EXPECT_TRUE(bLooked);
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, SettingGallery, ::testing::Values(96, 120, 144), jvxtest::DpiName());

}  // namespace
}  // namespace settinggallery
