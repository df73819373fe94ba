// The fixed texts, tool tips and screen-reader names the settings window gives its controls,
// each read from the window as it opens and compared with its string of the resource library.

#include <dui/Automation.h>
#include <gtest/gtest.h>

#include <string>

#include "SettingSessionSupport.h"

namespace settingtexts {
namespace {

using namespace settingsession;

// Checks a table of fixed strings against one opened settings window. Each row names a control,
// which of its three strings to read (text, tool tip or screen-reader name) and the resource id of
// the expected string. A single look step walks the whole table while the window is open, loading
// each expected string by its id, so the test holds ids and not wording. Visibility is not
// checked, only that the control exists and carries the string.
enum class Kind { kText, kToolTip, kName };

struct FixedText {
  const char* szControl;
  Kind kind;
  UINT nId;
};
// PrintToString finds this operator because it stands in the namespace of FixedText. A failing row
// is then traced as, for example, "chk_password 5222" and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const FixedText& t) {
  return os << t.szControl << " " << t.nId;
}

// A control has one row for each string checked, and an id may serve several controls: btn_more
// and btn_less share text 5169 but are told apart by their names, 5170 and 5171.
const FixedText kFixedTexts[] = {
    {"chk_warningNotShow", Kind::kText, 5157},
    {"schedule_epidemic_tip", Kind::kText, 5406},
    {"group_schedulefor", Kind::kText, 5401},
    {"lb_meetingtemplate", Kind::kText, 5415},
    {"group_meetingidOption", Kind::kText, 5237},
    {"new_meetingid", Kind::kText, 5238},
    {"group_meetingPasswordOption", Kind::kText, 5240},
    {"chk_password", Kind::kText, 5222},
    {"lb_passcode_embedded_help", Kind::kToolTip, 5412},
    {"group_videoOption", Kind::kText, 5211},
    {"lb_videooptionhosttitle", Kind::kText, 5212},
    {"lb_videooptionattendeetitle", Kind::kText, 5213},
    {"radiobtn_hostvideoon", Kind::kText, 5214},
    {"radiobtn_hostvideooff", Kind::kText, 5215},
    {"radiobtn_attendeevideoon", Kind::kText, 5214},
    {"radiobtn_attendeevideooff", Kind::kText, 5215},
    {"chk_disableParticipantVideo", Kind::kText, 5457},
    {"radiobtn_audio_voip", Kind::kText, 5218},
    {"radiobtn_audio_both", Kind::kText, 5219},
    {"radiobtn_audio_3rd", Kind::kText, 5220},
    {"chk_reduceBitRateForAudio", Kind::kText, 5458},
    {"btn_more", Kind::kText, 5169},
    {"btn_less", Kind::kText, 5169},
    {"btn_more", Kind::kName, 5170},
    {"btn_less", Kind::kName, 5171},
    {"chk_waitingroom", Kind::kText, 5197},
    {"follow_defalut_wr_options", Kind::kText, 5511},
    {"select_wr_user_options", Kind::kText, 5512},
    {"lb_wr_Embedded", Kind::kText, 5411},
    {"btn_waitingroom_help", Kind::kToolTip, 5480},
    {"radiobtn_wr_auto_admit", Kind::kText, 5482},
    {"chk_approve_or_block", Kind::kText, 5422},
    {"chk_muteuponentry", Kind::kText, 5224},
    {"chk_unmute_all", Kind::kText, 5294},
    {"chk_moderated_unmute", Kind::kText, 5493},
    {"chk_focus_mode", Kind::kText, 5456},
    {"chk_qa", Kind::kText, 5491},
    {"chk_signedinuser", Kind::kText, 5123},
    {"chk_audiowatermark", Kind::kText, 5172},
    {"chk_watermark", Kind::kText, 5204},
    {"lb_meeting_aihm", Kind::kText, 5494},
    {"chk_auto_meeting_aihm", Kind::kText, 5495},
    {"chk_auto_meeting_summary", Kind::kText, 5497},
    {"lb_meeting_summary_privilege", Kind::kText, 5498},
    {"lb_meeting_summary_template", Kind::kText, 5513},
    {"btn_change_default_summary_template", Kind::kText, 5514},
    {"chk_auto_meeting_query", Kind::kText, 5500},
    {"lb_meeting_query_privilege", Kind::kText, 5499},
    {"radiobtn_local_record", Kind::kText, 5129},
    {"radiobtn_cloud_record", Kind::kText, 5130},
    {"chk_publicEvent", Kind::kText, 5166},
    {"btn_continue", Kind::kText, 5231},
    {"btn_cancel", Kind::kText, 5232},
    {"chk_saveandnotshowagain", Kind::kText, 5230},
    {"lb_alternatehost", Kind::kText, 5140},
};

class SettingTexts : public SettingSession {};

// A free account without the time limit, so that the tip above the options has its text too.
TEST_F(SettingTexts, EachFixedTextToolTipAndNameIsItsString) {
  // LoadBasic adds the protobuf message itself, so the builder needs no Proto call here.
  LoadBasic(Host().Key("supportFeatureOptions", 8));
  auto pWnd = NewWindow();
  // The comparisons sit in a driver step, so without this flag a session that never reached the
  // step would pass with nothing compared.
  bool bLooked = false;
  Play(*pWnd, {Look([&](CSession& s) {
    bLooked = true;
    for (const FixedText& t : kFixedTexts) {
      SCOPED_TRACE(::testing::PrintToString(t));
      DuiLib::CControlUI* p = s.GetManager()->FindControl(Wd(t.szControl).c_str());
      // A fatal assertion returns from the lambda only: the rows after a missing control are
      // skipped, yet the step is still marked as acted and the window still closes.
      ASSERT_NE(p, nullptr);
      const std::string strWanted = U8(LoadResStringEx(t.nId));
      // Without this, a string id that loads as empty would match a control whose text was never
      // set.
      ASSERT_FALSE(strWanted.empty());
      switch (t.kind) {
        case Kind::kText:
          EXPECT_EQ(U8(W(p->GetText().GetData())), strWanted);
          break;
        case Kind::kToolTip:
          EXPECT_EQ(U8(W(p->GetToolTip().GetData())), strWanted);
          break;
        case Kind::kName:
          // The name is read through the accessibility object, so a null one must end the step
          // before the next line dereferences it.
          ASSERT_NE(p->GetAccObject(), nullptr);
          EXPECT_EQ(U8(W(p->GetAccObject()->GetDisplayName().GetData())), strWanted);
          break;
      }
    }
  })});
  EXPECT_TRUE(bLooked);
}

}  // namespace
}  // namespace settingtexts
