// The settings window as a window, played through the driver on a temporary prefix: building it
// from the packaged layout, the modal run, the per-language layout, the deferred relayout, the
// audio choices and the display of the model.

#include <UIlib.h>
#include <jvxtest/Dpi.h>
#include <strbank/strbank.h>
#include <unzip.h>
#include <win/debug.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <windows.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../settings/src/SettingWndControls.h"
#include "DialogTestSupport.h"
#include "ReferenceText.h"
#include "SettingTestSupport.h"
#include "common/AtomicFile.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/SharedFunctions.h"

namespace settingtest {
namespace {

using namespace DuiLib;
using namespace DuiLib::Automation;

// Driver scripts are registered under this class name. The failure injection further down names
// the same class in a wide literal, so the two spellings have to change together.
const char kClass[] = "DUIMainFrame";

// The dialog tests' picture saving.
struct KeptPicture : dialogtest::DialogTest {
  using DialogTest::Picture;
};

// Where KeepLine puts its text. The observer is a plain function that carries no fixture pointer,
// so it finds the running test's m_lines here. The pointer is null between tests, and a line that
// arrives then is dropped.
std::vector<std::string>* g_pLines = nullptr;
void KeepLine(const std::u16string& strLine) {
  if (g_pLines) {
    // Kept as narrow text, so that Logged can search with ordinary literals.
    g_pLines->push_back(U8(W(strLine.c_str())));
  }
}

// The controls the window binds: name, kind of class, bound before the host profile is looked up.
struct BoundControl {
  const char* szName;
  // A short code that ClassesOf turns into the class names the layout may use for this control.
  const char* szKind;
  bool bAlways;
};
// The first test looks up each entry in the built window and compares its class. A control that is
// renamed or given another class in the layout has to be changed here too.
const BoundControl kBound[] = {
    {"panel_meetingpassword_change_reminder", "C", true},
    {"panel_video_change_reminder", "C", true},
    {"panel_audio_change_reminder", "C", true},
    {"panel_joinbeforehost_reminder", "C", true},
    {"panel_muteuponentry_reminder", "C", true},
    {"panel_signedinuser_reminder", "C", true},
    {"panel_audiowatermark_reminder", "C", true},
    {"panel_watermark_reminder", "C", true},
    {"panel_auto_record_reminder", "C", true},
    {"panel_alternatehost_reminder", "C", true},
    {"panel_chk_focus_mode_reminder", "C", true},
    {"panel_unmuteall_reminder", "H", true},
    {"panel_encryption_reminder", "H", true},
    {"panel_allowdeny_region_reminder", "H", true},
    {"panel_dc_reminder", "H", true},
    {"panel_qa_reminder", "H", true},
    {"layout_durationWarning", "C", true},
    {"lb_needUpgrade", "T", true},
    {"chk_warningNotShow", "K", true},
    {"schedule_epidemic_tip", "L", true},
    {"publcEventLayout", "C", false},
    {"chk_publicEvent", "K", false},
    {"txt_publicEvent", "T", false},
    {"panel_inviteLanguage", "C", false},
    {"rootOptionPanel", "V", false},
    {"panel_schedulefor", "C", false},
    {"lb_scheduleforname", "L", false},
    {"group_schedulefor", "L", false},
    {"combo_schedulefor", "M", false},
    {"panel_meetingtemplate", "V", false},
    {"panel_viewtemplate", "V", false},
    {"lb_meetingtemplate", "L", false},
    {"combo_meetingtemplate", "M", false},
    {"link_viewtemplate", "T", false},
    {"lb_template_error", "L", false},
    {"group_meetingidOption", "L", false},
    {"new_meetingid", "O", false},
    {"personal_meetingid", "O", false},
    {"panel_meetingid", "C", false},
    {"panel_disablepmi_warning", "C", false},
    {"icon_disablepmi_warning_close", "B", false},
    {"lb_disablepmi_warning", "L", false},
    {"ctl_disablepmi_blank", "X", false},
    {"group_meetingPasswordOption", "L", false},
    {"chk_password", "K", false},
    {"edit_pwd", "E", false},
    {"lb_passwordhelp", "L", false},
    {"lb_passcode_embedded_help", "L", false},
    {"lb_pwd_Embedded", "L", false},
    {"lb_pwderr_info", "L", false},
    {"lb_security_info", "L", false},
    {"panel_passcode", "H", false},
    {"panel_security_warning", "H", false},
    {"lb_security_warning", "T", false},
    {"btn_security_warning_close", "B", false},
    {"ctl_security_line", "X", false},
    {"group_videoOption", "L", false},
    {"lb_videooptionhosttitle", "L", false},
    {"lb_videooptionattendeetitle", "L", false},
    {"radiobtn_hostvideoon", "O", false},
    {"radiobtn_hostvideooff", "O", false},
    {"radiobtn_attendeevideoon", "O", false},
    {"radiobtn_attendeevideooff", "O", false},
    {"chk_disableParticipantVideo", "K", false},
    {"group_audioOption", "C", false},
    {"audio_line", "X", false},
    {"radiobtn_audio_telephony", "O", false},
    {"radiobtn_audio_voip", "O", false},
    {"radiobtn_audio_both", "O", false},
    {"radiobtn_audio_3rd", "O", false},
    {"radiotsp_audio_telephony", "O", false},
    {"edit_3rdPartyAudio", "R", false},
    {"audioLayout", "TILE", false},
    {"audioSimpleLayout", "C", false},
    {"combo_tsp", "M", false},
    {"chk_reduceBitRateForAudio", "K", false},
    {"ctl_audio_tele_blank", "X", false},
    {"group_meetingOption", "C", false},
    {"btn_more", "B", false},
    {"btn_less", "B", false},
    {"chk_waitingroom", "K", false},
    {"panel_wr_user_options", "V", false},
    {"follow_defalut_wr_options", "O", false},
    {"select_wr_user_options", "O", false},
    {"combo_wr_user_options", "M", false},
    {"lb_wr_user_option_ext", "L", false},
    {"lb_wr_Embedded", "L", false},
    {"layout_chkbox_waitingroom", "C", false},
    {"btn_waitingroom_help", "B", false},
    {"panel_waitingroom_suboptions", "V", false},
    {"radiobtn_wr_auto_admit", "O", false},
    {"radiobtn_wr_manual_admit", "O", false},
    {"combo_wr_auto_time", "M", false},
    {"combo_wr_manaul_time", "M", false},
    {"panel_warning_no_jbh", "V", false},
    {"lb_warning_no_jbh", "T", false},
    {"icon_nojbh_warning_close", "B", false},
    {"panel_securityerr_info", "V", false},
    {"chk_joinbeforehost", "K", false},
    {"panel_jbh", "C", false},
    {"combo_jbhtime", "M", false},
    {"lb_jhbbeforestart", "L", false},
    {"chk_approve_or_block", "K", false},
    {"panel_region_editor", "C", false},
    {"lb_approve_or_block", "L", false},
    {"link_ab_country_edit", "T", false},
    {"panel_allowdeny_conflict_warning", "C", false},
    {"lb_allowdeny_conflict_warning", "T", false},
    {"panel_dc_conflict_warning", "C", false},
    {"lb_dc_conflict_warning", "T", false},
    {"chk_muteuponentry", "K", false},
    {"chk_unmute_all", "K", false},
    {"chk_moderated_unmute", "K", false},
    {"chk_focus_mode", "K", false},
    {"chk_qa", "K", false},
    {"chk_signedinuser", "K", false},
    {"combo_authlist", "M", false},
    {"panel_domain_editor", "C", false},
    {"domain_digest", "L", false},
    {"link_domain_edit", "T", false},
    {"panel_auth_deleted_error", "C", false},
    {"text_auth_deleted_error", "T", false},
    {"chk_audiowatermark", "K", false},
    {"chk_watermark", "K", false},
    {"vl_aihm", "V", false},
    {"lb_meeting_aihm", "L", false},
    {"chk_auto_meeting_aihm", "K", false},
    {"btn_chk_auto_meeting_aihm_help", "B", false},
    {"chk_auto_meeting_summary", "K", false},
    {"lb_meeting_summary_privilege", "B", false},
    {"combo_meeting_summary_privilege", "M", false},
    {"vl_meeting_summary_template", "V", false},
    {"lb_meeting_summary_template", "L", false},
    {"combo_meeting_summary_template", "M", false},
    {"btn_change_default_summary_template", "B", false},
    {"chk_auto_meeting_query", "K", false},
    {"lb_meeting_query_privilege", "B", false},
    {"combo_meeting_query_privilege", "M", false},
    {"panel_auto_record", "C", false},
    {"chk_auto_record", "K", false},
    {"radiobtn_local_record", "O", false},
    {"radiobtn_cloud_record", "O", false},
    {"panel_warning_cmr_overused", "V", false},
    {"lb_warning_cmr_overused", "T", false},
    {"panel_tracking", "C", false},
    {"btn_continue", "B", false},
    {"btn_cancel", "B", false},
    {"chk_saveandnotshowagain", "K", false},
    {"panel_alternatehost", "C", false},
    {"lb_alternatehost", "L", false},
    {"selectedbox_alternatehost", "S", false},
    {"chk_cohost_launch_poll", "K", false},
    {"chk_url_in_location", "K", false},
    {"chk_invitation_top", "K", false},
    {"lb_inviteLanguage", "L", false},
    {"combo_inviteLanguage", "M", false},
    {"panel_country_selector", "C", false},
    {"country_digest", "L", false},
    {"link_country_select", "T", false},
    {"vl_meeting_chat", "V", false},
    {"lb_meeting_chat", "L", false},
    {"chk_invitees", "K", false},
    {"chk_auto_add_all_users", "O", false},
    {"chk_auto_add_same_org_users", "O", false},
    {"chk_auto_add_same_org_invitees", "O", false},
    {"btn_invitees_help", "B", false},
    {"panel_data_center_region", "C", false},
    {"chk_additional_dc_regions", "K", false},
    {"panel_unchecked_dc_list", "C", false},
    {"panel_dc_list_left", "C", false},
    {"panel_dc_list_right", "C", false},
    {"lb_check_dc_note", "L", false},
    {"vl_private_mode", "V", false},
    {"lb_private_mode", "L", false},
    {"chk_private_mode", "K", false},
    {"panel_private_mode_note", "H", false},
    {"icon_private_mode_note", "X", false},
    {"text_private_mode_note", "T", false},
    {"btn_private_mode_note_close", "B", false},
    {"group_encryptionOption", "L", false},
    {"panel_enhanced_encryption", "H", false},
    {"panel_end_to_end_encryption", "H", false},
    {"panel_encryption_note", "H", false},
    {"enhanced_encryption", "O", false},
    {"end_to_end_encryption", "O", false},
    {"tooltip_enhanced_encryption", "X", false},
    {"tooltip_end_to_end_encryption", "X", false},
    {"text_encryption_note", "T", false},
    {"btn_encryption_note_close", "B", false},
    {"panel_usingwebsetting_warning", "H", false},
    {"lb_using_web_setting_warning", "L", false},
    {"icon_using_web_setting_warning_close", "B", false},
    {"ctl_using_web_setting_blank", "X", false},
    {"lb_change_setting_link", "T", false},
    {"panel_opensource", "H", false},
    {"txt_opensource", "T", false},
    {"lb_opensourcelink", "L", false},
};

// The class names a kind of control may have in the layout.
std::vector<std::string> ClassesOf(const std::string& strKind) {
  if (strKind == "H")
    return {"HorizontalLayoutUI"};
  if (strKind == "V")
    return {"VerticalLayoutUI"};
  // The loose kind: a panel listed as C may be a plain, horizontal or vertical container, while H
  // and V pin the direction. Turning a C panel from a row into a column does not fail the test.
  if (strKind == "C")
    return {"HorizontalLayoutUI", "VerticalLayoutUI", "ContainerUI"};
  if (strKind == "L")
    return {"LabelUI"};
  if (strKind == "T")
    return {"TextUI"};
  if (strKind == "B")
    return {"ButtonUI"};
  if (strKind == "K")
    return {"CheckBoxUI"};
  if (strKind == "O")
    return {"OptionUI"};
  if (strKind == "M")
    return {"ComboUI"};
  if (strKind == "E")
    return {"EditUI"};
  if (strKind == "R")
    return {"RichEditUI"};
  if (strKind == "X")
    return {"ControlUI"};
  if (strKind == "S")
    return {"BuddySelectBoxUI"};
  // Whatever is not listed above ends here, such as the TILE of audioLayout. A mistyped kind is
  // therefore reported as a control of the wrong class, not as an unknown kind.
  return {"TileLayoutUI"};
}

// Fixture for tests that open the real window. It loads the packaged resources, runs on a virtual
// clock and collects the log lines. A test fills a host profile with Load, makes a window with
// NewWindow, sets model members on it if needed, and passes it to Run, whose callback works on the
// window while ShowModal is still running.
class SettingWindow : public SettingTest {
 protected:
  // The order counts: the clock is virtual before a window exists, so Wait advances it by exact
  // milliseconds; the package is loaded before the string bank, which takes its handle; and the
  // line buffer is set before the observer that writes to it.
  void SetUp() override {
    SettingTest::SetUp();
    jvxwin::UseVirtualClock(true);
    ClearDrivers();
    const std::filesystem::path package(KOPRC_PACKAGE);
    // The loader takes the folder and the file name apart, so the folder comes from the build's
    // package path and the name is given as a literal.
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wd(package.parent_path().string()), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
    // The expected texts in these tests are read with LoadResStringEx, so a failed start of the
    // string bank ends the set-up here instead of showing up as many wrong labels.
    ASSERT_NE(0, StrbankStartup(m_pGlobal->GetResDll(), 5000));
    g_pLines = &m_lines;
    SetConsoleLineObserverForTesting(&KeepLine);
  }
  // The observer goes before the buffer pointer is cleared, and both before the fixture and its
  // m_lines are destroyed.
  void TearDown() override {
    SetConsoleLineObserverForTesting(nullptr);
    g_pLines = nullptr;
    // Two tests install a sink that refers to a vector on their own stack. That vector is gone by
    // now, so the sink must be replaced before something else writes debug output.
    jvxwin::SetDebugOutputSink({});
    // A count of 0 cancels injected failures that a test left unused, for example after stopping
    // early. Otherwise the next test's window would fail to be created.
    jvxwin::FailNextWindowCreations(u"DUIMainFrame", 0, 0);
    ClearDrivers();
    SettingTest::TearDown();
    jvxwin::UseVirtualClock(false);
  }
  // A host profile with the usual options of a paid account.
  HostProfileBuilder Host() {
    HostProfileBuilder b;
    b.Key("isPaidUser", true);
    return b;
  }
  // Runs the window modally; fnLook sees it once it is built, then the close box ends it.
  UINT Run(CDuiSettingWnd& wnd, std::function<void(CSession&)> fnLook, HWND hParent = nullptr) {
    // The script has two steps: look, then close with code 0. The callback runs inside ShowModal,
    // so a fatal assertion in it leaves just the callback; the steps after it still run, the
    // window closes, and the test goes on after Run. A test that depends on what the look found
    // has to check that after Run.
    RegisterDriver(kClass, Script({[&wnd, fnLook](CSession& s) {
                                     fnLook(s);
                                     (void)wnd;
                                     s.MarkActed();
                                   },
                                   [](CSession& s) { s.Close(0); }}));
    // Blocks until the second step has closed the window, and hands on the modal result. The
    // controls must not be used once this returns; copy what is needed inside the callback.
    return wnd.ShowModal(hParent);
  }
  bool Logged(const std::string& strText) const {
    // Looks for a part of a line, so a test can leave out what stands before or after it. It
    // searches what has been collected since the last clear: a test that opens several windows
    // clears m_lines between them, or a line of an earlier window would satisfy a later check.
    for (const std::string& s : m_lines) {
      if (s.find(strText) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  static CControlUI* Find(CSession& s, const char16_t* szName) {
    // Gives the control itself, for reading or setting such things as its fixed height and
    // tooltip, where Query gives a copy of its state. The pointer belongs to the window and ends
    // with it.
    return s.GetManager()->FindControl(szName);
  }

  // Filled through g_pLines by KeepLine from SetUp to TearDown, in order of arrival.
  std::vector<std::string> m_lines;
};

TEST_F(SettingWindow, EveryControlIsBoundWithItsClassFromThePackagedLayout) {
  ASSERT_TRUE(jvxwin::SetSettingBool("duiLogPackage", true));
  std::vector<std::string> vecDebug;
  // The sink refers to vecDebug, so the vector has to outlive the run; it is read after the window
  // has closed.
  jvxwin::SetDebugOutputSink([&](std::string_view s) { vecDebug.emplace_back(s); });
  Load(Host());
  auto pWnd = NewWindow();
  // Set by the callback and checked after the run. Without it, a window that never reached the
  // look would let the test pass with none of the inner checks made.
  bool bLooked = false;
  Run(*pWnd, [&](CSession& s) {
    bLooked = true;
    for (const BoundControl& c : kBound) {
      const ControlState st = s.Query(c.szName);
      // Fatal, because a control that does not exist has no class to compare. It leaves the
      // callback, so the picture and the golden comparison are skipped too, and the missing name
      // is the failure to read first.
      ASSERT_TRUE(st.bExists) << c.szName;
      const std::vector<std::string> vecClasses = ClassesOf(c.szKind);
      EXPECT_NE(std::find(vecClasses.begin(), vecClasses.end(), st.strClass), vecClasses.end())
          << c.szName << " is " << st.strClass;
    }
    // The members the option rules use are bound.
    EXPECT_NE(pWnd->m_pChkPassword, nullptr);
    EXPECT_NE(pWnd->m_pComboJbhTime, nullptr);
    EXPECT_NE(pWnd->m_pPanelOpensource, nullptr);
    EXPECT_NE(pWnd->m_durationWarnLayout, nullptr);
    s.Wait(50);  // the deferred relayout
    EXPECT_TRUE(KeptPicture::Picture(s.GetHWND(), "settings-new-meeting"));
    EXPECT_LAYOUT(s.GetHWND());
    // Dumped after the wait, so the golden text holds the sizes the deferred relayout leaves and
    // not those the window was created with.
    const std::string strDump = DumpTree(s.GetManager());
    const std::filesystem::path golden =
        std::filesystem::path(PLANDESK_SETTINGS_GOLDEN_DIR) / "settings-new-meeting.txt";
    if (std::getenv("JVX_UPDATE_GOLDEN")) {
      std::ofstream(golden, std::ios::binary) << strDump;
      // A rewritten golden file is the code's own output: it passes only once its diff is read.
      ADD_FAILURE() << "rewrote " << golden << "; read its diff, then run again";
    }
    // Reading comes after a possible rewrite, whose stream is closed at the end of its statement.
    // On an update run the comparison therefore agrees, and the deliberate failure above is what
    // is reported. A golden file that does not exist reads as empty text and fails the comparison.
    // Both directions are binary, so line ends are compared as they are.
    std::ifstream in(golden, std::ios::binary);
    const std::string strGolden((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(strDump, strGolden);
  });
  EXPECT_TRUE(bLooked);
  // Looks for a piece of the message that the next test compares in full. If the wording changes,
  // that test fails, while this loop would find nothing and pass; change both together.
  for (const std::string& s : vecDebug) {
    EXPECT_EQ(s.find("Attach UI fails"), std::string::npos) << s;
  }
  EXPECT_TRUE(std::filesystem::exists(jvxwin::PrefixPath("run/pictures/settings-new-meeting.svg")));
  EXPECT_FALSE(Logged("failed to parse/load XML"));
}

// Calls the binding helper directly on a small tree in which the name exists but belongs to a
// label, while the member to fill is a pointer to a horizontal layout.
TEST_F(SettingWindow, AControlOfAnotherClassIsNeverBoundAndIsReported) {
  ASSERT_TRUE(jvxwin::SetSettingBool("duiLogPackage", true));
  std::vector<std::string> vecDebug;
  jvxwin::SetDebugOutputSink([&](std::string_view s) { vecDebug.emplace_back(s); });
  CPaintManagerUI pm;
  // The paint manager needs a window to be initialised with; a hidden popup of a system class is
  // enough, since nothing is painted.
  HWND h = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  pm.Init(h);
  CDialogBuilder builder;
  // The layout is passed as text and not as a resource: DuiLib's builder takes a string that
  // begins with an angle bracket as the XML itself.
  CControlUI* pRoot = builder.Create(
      STRINGorID(u"<VerticalLayout><Label name=\"panel_qa_reminder\"/></VerticalLayout>"),
      STRINGorID(static_cast<LPCTSTR>(nullptr)), nullptr, &pm);
  ASSERT_NE(pRoot, nullptr);
  pm.AttachDialog(pRoot);
  // A value that is neither null nor a real object, and is not dereferenced here. It shows that
  // the helper writes null on a mismatch; a member that started as null would look the same if the
  // helper left it alone.
  CHorizontalLayoutUI* pMember = reinterpret_cast<CHorizontalLayoutUI*>(1);
  settingwnd::AttachControl(&pm, pMember, u"panel_qa_reminder");
  EXPECT_EQ(pMember, nullptr);
  // One failed binding gives one message. The count is fatal because the next line reads the first
  // element.
  ASSERT_EQ(vecDebug.size(), 1u);
  EXPECT_EQ(vecDebug[0], "panel_qa_reminder Attach UI fails. Check XML please!!!\n");
  DestroyWindow(h);
}

// The driver closes with 0 and ShowModal gives that 0 back. The log lines are checked as well,
// because 0 is also the result when no window could be created at all.
TEST_F(SettingWindow, TheCloseBoxGivesTheLibrarysCloseCodeAndDropsTheControls) {
  Load(Host());
  auto pWnd = NewWindow();
  EXPECT_EQ(Run(*pWnd, [](CSession&) {}), 0u);
  EXPECT_TRUE(Logged("[KOP_UNIQUE_SHOWMODAL_ENTRY_V1] CDuiSettingWnd::ShowModal begin"));
  EXPECT_TRUE(Logged("CDuiSettingWnd::Create success=1, isWindow=1, isVisible=1, isEnabled=1"));
  EXPECT_TRUE(Logged("CDuiSettingWnd::OnCreate AttachDialog done"));
  EXPECT_TRUE(pWnd->m_bWindowInitialized);
  EXPECT_TRUE(pWnd->m_bWindowDestroyed);
  // The counter is global and outlives the window, so each creation has to bring it back to 0. The
  // test with the missing layout checks the same for a window that has no controls.
  EXPECT_EQ(g_nCreatingSettingWnd, 0);
}

// Goes through the core's own factory and interface instead of NewWindow. Run takes the concrete
// window class, so the two script steps are written out here.
TEST_F(SettingWindow, TheCoresFactoryMakesTheRealWindow) {
  Load(Host());
  InstallDuiSettingWnd();
  std::unique_ptr<ISettingWnd> pWnd = CreateSettingWnd(W(), W(), HostInfo(), 0);
  ASSERT_NE(pWnd, nullptr);
  bool bShown = false;
  RegisterDriver(kClass, Script({[&](CSession& s) {
                                   bShown = s.Query("btn_continue").bVisible;
                                   s.MarkActed();
                                 },
                                 [](CSession& s) { s.Close(2); }}));
  // Closed with 2 and not 0, so that the result cannot be mistaken for the 0 of a failed creation.
  EXPECT_EQ(pWnd->ShowModal(nullptr), 2u);
  EXPECT_TRUE(bShown);
  // Both seams back at their defaults for the next tests.
  SetSettingWndFactory(nullptr);
  SetSettingChangedFunc(nullptr);
}

struct ParentCase {
  const char* szWhat;
  DWORD dwStyle;
  // Disables the parent after it has been created; the style alone describes the other two cases.
  bool bDisable;
  // Whether the settings window is expected to refuse this parent and open without an owner.
  bool bInvalid;
};

// Opens the window on three parents. A usable parent becomes the owner and the centre; a hidden or
// disabled one is logged as invalid and treated as if null had been passed.
TEST_F(SettingWindow, AHiddenOrDisabledParentIsReplacedByNone) {
  Load(Host());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"rctrl_renwnd32";
  RegisterClassExW(&wc);
  const ParentCase kCases[] = {
      {"visible and enabled", WS_POPUP | WS_VISIBLE, false, false},
      {"hidden", WS_POPUP, false, true},
      {"disabled", WS_POPUP | WS_VISIBLE, true, true},
  };
  for (const ParentCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    // The hidden and the disabled case expect the same lines, so without clearing, the third case
    // could pass on what the second one logged.
    m_lines.clear();
    // The parent spans 0 to 800 and so has its centre at 400, far from the 960 of a work area 1920
    // wide. The position alone then tells which of the two the window was centred on.
    HWND hParent = CreateWindowExW(0, u"rctrl_renwnd32", u"mail", c.dwStyle, 0, 0, 800, 600,
                                   nullptr, nullptr, nullptr, nullptr);
    if (c.bDisable) {
      EnableWindow(hParent, FALSE);
    }
    auto pWnd = NewWindow();
    // Starts as a value that is neither null nor the parent, so a run that never looked fails in
    // every case, including those that expect no owner.
    HWND hOwner = reinterpret_cast<HWND>(1);
    RECT rc{};
    Run(
        *pWnd,
        [&](CSession& s) {
          // Owner and rectangle are read while the window exists; after Run there is no window to
          // ask.
          hOwner = GetWindow(s.GetHWND(), GW_OWNER);
          GetWindowRect(s.GetHWND(), &rc);
        },
        hParent);
    EXPECT_EQ(Logged("CDuiSettingWnd::ShowModal hWndParent is invalid"), c.bInvalid);
    EXPECT_EQ(Logged("[KOP_UNIQUE_CREATEFROMOLK_TRY1_V1] parent_is_null=1"), c.bInvalid);
    EXPECT_EQ(hOwner, c.bInvalid ? nullptr : hParent);
    // Centred on the parent, else on the work area (1920 × 1040).
    EXPECT_NEAR((rc.left + rc.right) / 2, c.bInvalid ? 960 : 400, 1);
    DestroyWindow(hParent);
  }
}

// The first half injects one failure, so the first attempt fails and the second, made without a
// parent, succeeds. The second half injects two, which uses up both attempts.
TEST_F(SettingWindow, ACreationFailureIsRetriedWithoutAParentAndTwoGiveZero) {
  Load(Host());
  {
    jvxwin::FailNextWindowCreations(u"DUIMainFrame", 1, ERROR_NOT_ENOUGH_MEMORY);
    auto pWnd = NewWindow();
    bool bShown = false;
    Run(*pWnd, [&](CSession&) { bShown = true; });
    EXPECT_TRUE(bShown);
    EXPECT_TRUE(Logged("CDuiSettingWnd::Create success=0"));
    // The 8 is ERROR_NOT_ENOUGH_MEMORY, the code injected above. Seeing it in the line shows that
    // the error was read before a later call could replace it.
    EXPECT_TRUE(Logged("CDuiSettingWnd::Create create_error:2, last_error:8"));
    EXPECT_TRUE(Logged("[KOP_UNIQUE_CREATEFROMOLK_TRY2_V1] parent=NULL"));
    EXPECT_TRUE(Logged("CDuiSettingWnd::ReCreate success=1"));
  }
  // Both halves log some of the same lines, so those of the first half go before the second is
  // judged.
  m_lines.clear();
  jvxwin::FailNextWindowCreations(u"DUIMainFrame", 2, ERROR_NOT_ENOUGH_MEMORY);
  auto pWnd = NewWindow();
  // Called directly and not through Run, as no window comes up for a script to look at. The 0
  // alone would also fit a window closed with 0, so the log lines below are what prove the
  // failure.
  EXPECT_EQ(pWnd->ShowModal(nullptr), 0u);
  EXPECT_TRUE(Logged("CDuiSettingWnd::ReCreate create_error:2, last_error:8"));
  EXPECT_TRUE(
      Logged("CDuiSettingWnd::ShowModal CreateFromOLK failed, create_error=2, last_error=8"));
}

struct LanguageCase {
  LANGID wLanguage;
  int nWidth;  // client width
  // Expected fixed width of combo_jbhtime.
  int nJbhWidth;
  // Whether chk_signedinuser is expected to repeat its text as a tooltip.
  bool bSignedInTooltip;
  int nDurationHeight;
};

// Builds one window for each language and measures the parts that differ. Measured against
// English: Spanish is 60 wider with a combo 40 wider, Russian is 120 wider and has the tooltip,
// Simplified Chinese keeps the width but has a warning row 13 higher, and Polish is 30 wider with
// nothing else changed.
TEST_F(SettingWindow, TheLayoutFollowsTheUserInterfaceLanguage) {
  Load(Host());
  const LanguageCase kCases[] = {
      {0x0409, 560, 100, false, 56},  // English keeps the layout's width
      {0x0C0A, 620, 140, false, 56},  // Spanish
      {0x0419, 680, 100, true, 56},   // Russian
      {0x0804, 560, 100, false, 69},  // Chinese (Simplified)
      {0x0415, 590, 100, false, 56},  // Polish ends after the width
  };
  for (const LanguageCase& c : kCases) {
    SCOPED_TRACE(c.wLanguage);
    // Set before the window is made, because the adjustments are checked on the window as it was
    // built; each language gets a new one.
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", c.wLanguage));
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      // The client area and not the window rectangle, so that the frame does not enter the widths
      // in the table.
      RECT rc{};
      GetClientRect(s.GetHWND(), &rc);
      EXPECT_EQ(rc.right - rc.left, c.nWidth);
      EXPECT_EQ(Find(s, u"combo_jbhtime")->GetFixedWidth(), c.nJbhWidth);
      CControlUI* pSignedIn = Find(s, u"chk_signedinuser");
      EXPECT_EQ(!pSignedIn->GetToolTip().IsEmpty(), c.bSignedInTooltip);
      if (c.bSignedInTooltip) {
        EXPECT_EQ(pSignedIn->GetToolTip(), pSignedIn->GetText());
      }
      EXPECT_EQ(Find(s, u"layout_durationWarning")->GetFixedHeight(), c.nDurationHeight);
    });
  }
}

// Shows that each start of the timer puts the relayout off again. The root panel's height serves
// as the witness: the test sets it to 1, and a relayout puts the real height back.
TEST_F(SettingWindow, ABurstOfChangesCostsOneRelayout) {
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    // Lets the relayout that follows the window's creation pass, so that the height read next is
    // the settled one and no earlier timer is left to disturb the count.
    s.Wait(100);
    CControlUI* pRoot = Find(s, u"rootPanel");
    const int nLaidOut = pRoot->GetFixedHeight();
    ASSERT_GT(nLaidOut, 0);
    // The starts fall at 0, 1 and so on to 9 ms, and the loop ends at 10 ms on the virtual clock.
    for (int i = 0; i < 10; ++i) {
      pWnd->StartRelayoutTimer();
      pRoot->SetFixedHeight(1);  // a mark the relayout overwrites
      s.Wait(1);
    }
    s.Wait(15);  // 25 ms after the first start, 16 after the last
    EXPECT_EQ(pRoot->GetFixedHeight(), 1);
    // Now 26 ms after the last start. With the check before, this holds the delay to more than 16
    // and at most 26 ms counted from the last start; a changed delay outside that range needs new
    // waits here.
    s.Wait(10);
    EXPECT_EQ(pRoot->GetFixedHeight(), nLaidOut);
    // Marks the height once more. If the timer repeated, one of its later ticks within the next
    // 100 ms would overwrite the mark.
    pRoot->SetFixedHeight(1);
    s.Wait(100);
    EXPECT_EQ(pRoot->GetFixedHeight(), 1);  // one shot
  });
}

// Above 96 dpi the window is the 96-dpi window times dpi / 96, and a relayout leaves it where it
// is.
class SettingWindowDpi : public SettingWindow, public ::testing::WithParamInterface<int> {};

TEST_P(SettingWindowDpi, IsThe96DpiWindowScaledAndRelayoutsDoNotMoveIt) {
  Load(Host());
  // Opens a fresh window at whatever dpi is in force when it is called, and returns the size of
  // its client area. It is called twice, before and after the dpi is changed, so both sizes come
  // from the same steps.
  const auto clientOf = [this] {
    SIZE sz{};
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      s.Wait(50);  // the deferred relayout
      RECT rc{};
      GetClientRect(s.GetHWND(), &rc);
      sz = SIZE{rc.right, rc.bottom};
      RECT rcBefore{};
      GetWindowRect(s.GetHWND(), &rcBefore);
      // Repeated three times so that a small drift, such as a pixel of rounding in each pass,
      // would show; each pass is compared with the first rectangle and not with the one before.
      for (int i = 0; i < 3; ++i) {
        pWnd->RelayoutRootPanel();
        RECT rcAfter{};
        GetWindowRect(s.GetHWND(), &rcAfter);
        EXPECT_EQ(rcAfter.left, rcBefore.left);
        EXPECT_EQ(rcAfter.top, rcBefore.top);
        EXPECT_EQ(rcAfter.right, rcBefore.right);
        EXPECT_EQ(rcAfter.bottom, rcBefore.bottom);
      }
    });
    return sz;
  };
  // Measured before the guard below exists, since the guard's dpi holds until the end of the test.
  const SIZE sz96 = clientOf();
  // If the window had not been looked at, both sizes would be 0 and the scaled comparison would
  // pass on nothing.
  ASSERT_GT(sz96.cy, 0);
  jvxtest::DpiGuard dpi(GetParam());
  ASSERT_TRUE(dpi.IsSet());
  // For example, a client area 560 wide at 96 dpi should be 700 wide at 120 and 840 at 144, give
  // or take one pixel. The height gets a wider margin because it is a sum of rows, each rounded by
  // itself.
  const SIZE sz = clientOf();
  // Each scaled row may lose a pixel to rounding.
  EXPECT_NEAR(sz.cx, sz96.cx * GetParam() / 96, 1);
  EXPECT_NEAR(sz.cy, sz96.cy * GetParam() / 96, 4);
}

// The skin's 700-high window is 1050 at 144 dpi, past a 1080 screen's work area: the window is
// fitted to the work area before it shows, not only by the deferred relayout after.
TEST_P(SettingWindowDpi, LiesInsideTheWorkAreaWhenItFirstShows) {
  Load(Host());
  jvxtest::DpiGuard dpi(GetParam());
  ASSERT_TRUE(dpi.IsSet());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    // Read without a Wait before it, so the rectangle is the one the window was shown with and not
    // the result of the deferred relayout.
    RECT rcWindow{};
    GetWindowRect(s.GetHWND(), &rcWindow);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // Asks for the monitor the window lies on, so that the bounds belong to the same screen as the
    // window.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(s.GetHWND(), MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_GE(rcWindow.top, mi.rcWork.top);
    EXPECT_LE(rcWindow.bottom, mi.rcWork.bottom);
    EXPECT_GE(rcWindow.left, mi.rcWork.left);
    EXPECT_LE(rcWindow.right, mi.rcWork.right);
  });
}

// 120 and 144 dpi are scales of 1.25 and 1.5. 96 is left out because the scaling test measures it
// itself as the base.
INSTANTIATE_TEST_SUITE_P(Dpi, SettingWindowDpi, ::testing::Values(120, 144), jvxtest::DpiName());

// Makes the content higher than the window may be and checks which limit wins on a tall and on a
// low screen.
TEST_F(SettingWindow, TheRootPanelIsCappedAt752AndAtTheScreenHeightWithTheFooterInside) {
  Load(Host());
  for (int nScreen : {1080, 600}) {
    SCOPED_TRACE(nScreen);
    // On the 1080 screen the work area is 1040 high, which leaves room for the full 752. On the
    // 600 screen it is 560, so the cap is 560 less the frame.
    ASSERT_TRUE(jvxwin::SetSettingInt("screenHeight", nScreen));
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      auto* pOptions = static_cast<CContainerUI*>(Find(s, u"rootOptionPanel"));
      // Each row is shown, whatever the profile would hide, so that the height is decided by the
      // cap and not by the content.
      for (int i = 0; i < pOptions->GetCount(); ++i) {
        pOptions->GetItemAt(i)->SetVisible(true);
      }
      pWnd->RelayoutRootPanel();
      RECT rcWindow{};
      GetWindowRect(s.GetHWND(), &rcWindow);
      RECT rcClient{};
      GetClientRect(s.GetHWND(), &rcClient);
      // Caption and borders together. The cap applies to the client area while the work area
      // limits the whole window, so the frame is taken off the work area and not off the 752.
      const int nFrame = (rcWindow.bottom - rcWindow.top) - rcClient.bottom;
      // The work area is the screen above a 40-high task bar; the content is cut to it too.
      const int nWork = nScreen - 40;
      const int nCap = std::min(752, nWork - nFrame);
      EXPECT_EQ(Find(s, u"rootPanel")->GetFixedHeight(), nCap);
      EXPECT_EQ(rcClient.bottom, nCap);
      // The options give up what the cap takes and scroll; the 52-high footer stays.
      EXPECT_EQ(pOptions->GetFixedHeight(), nCap - 52);
      EXPECT_LE(rcWindow.bottom - rcWindow.top, nWork);
      EXPECT_GE(rcWindow.top, 0);
    });
  }
}

// A copy of the package without one of its entries.
void CopyPackageWithout(const std::filesystem::path& from,
                        const std::filesystem::path& to,
                        const std::string& strLeftOut) {
  // The package is read as a zip archive whatever its extension says. The fatal assertions in this
  // helper end the helper and not the test that called it; the caller notices when it loads the
  // copy.
  unzFile in = unzOpen64(from.c_str());
  ASSERT_NE(in, nullptr);
  zipFile out = zipOpen64(to.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(out, nullptr);
  for (int rc = unzGoToFirstFile(in); rc == UNZ_OK; rc = unzGoToNextFile(in)) {
    char szName[512];
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(in, &info, szName, sizeof szName, nullptr, 0, nullptr, 0);
    // The whole entry name is compared, with its folder and its case. A name that matches nothing
    // gives a complete copy.
    if (strLeftOut == szName) {
      continue;
    }
    // Sized from the entry's unpacked length, so a single read takes it whole. An empty entry
    // gives an empty string and is still written, which keeps it apart from the one left out.
    std::string strBytes(static_cast<size_t>(info.uncompressed_size), '\0');
    unzOpenCurrentFile(in);
    unzReadCurrentFile(in, strBytes.data(), static_cast<unsigned>(strBytes.size()));
    unzCloseCurrentFile(in);
    zip_fileinfo zi{};
    // The three zeros at the end are the method, the level and the zip64 flag: entries are stored
    // without compression. The zeroed file info means that the copy does not keep the time stamps.
    zipOpenNewFileInZip64(out, szName, &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(out, strBytes.data(), static_cast<unsigned>(strBytes.size()));
    zipCloseFileInZip(out);
  }
  // Writes the archive's central directory. Without this call the copy could not be opened as a
  // zip file.
  zipClose(out, nullptr);
  unzClose(in);
}

// Takes the window's layout out of the package and checks that the window still opens, logs the
// reason at each stage, and closes with the usual code.
TEST_F(SettingWindow, APackageWithoutTheLayoutLeavesAnEmptyWindowThatCloses) {
  jvxtest::TempDir dir;
  // The entry for resource 601, the id that the log lines below name. The copy keeps the file name
  // koprc.dll, because that is the name the loader is given.
  CopyPackageWithout(KOPRC_PACKAGE, dir.path() / "koprc.dll", "XML/601");
  // The old object is released before the new one is built. The assignment alone would construct
  // the new one first, and for a moment both would exist.
  m_pGlobal.reset();
  m_pGlobal = std::make_unique<CGlobalInfo>();
  ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wd(dir.path().string()), u"koprc.dll"));
  m_pGlobal->InitDuiResource();
  Load(Host());
  auto pWnd = NewWindow();
  bool bLooked = false;
  EXPECT_EQ(Run(*pWnd,
                [&](CSession& s) {
                  bLooked = true;
                  // With no layout there is no root, so the callback must not look for controls by
                  // name in this run.
                  EXPECT_EQ(s.GetManager()->GetRoot(), nullptr);
                }),
            0u);
  EXPECT_TRUE(bLooked);
  EXPECT_TRUE(Logged("CDuiSettingWnd::OnCreate load xml, xml_len=0"));
  EXPECT_TRUE(Logged("CDuiSettingWnd::OnCreate xml is empty, resource id=601"));
  EXPECT_TRUE(Logged("CDuiSettingWnd::OnCreate failed to parse/load XML, resource id=601"));
  // The bound members stay null on this path, through showing and closing. Code that runs during
  // either has to allow for that.
  EXPECT_EQ(pWnd->m_pChkPassword, nullptr);
  EXPECT_EQ(g_nCreatingSettingWnd, 0);
}

// ---- The fillers and the display of the model ----

TEST_F(SettingWindow, TheInvitationLanguageComboSelectsTheCodeIgnoringCase) {
  Load(Host());
  struct Case {
    const char16_t* szCode;
    const char* szSelected;  // null: nothing selected
  };
  // The language list has its own spelling of each code, and the lookup ignores case: ru finds Ru
  // and ZH-cn finds zh-CN. The unknown code leaves the combo without a selection instead of
  // falling back to the first item.
  const Case kCases[] = {{u"ru", "Ru"}, {u"ZH-cn", "zh-CN"}, {u"xx", nullptr}};
  for (const Case& c : kCases) {
    auto pWnd = NewWindow();
    // Set before Run, because the combo is filled and its item selected while the window is built.
    pWnd->SetInvitationLanguage(c.szCode);
    Run(*pWnd, [&](CSession& s) {
      const ControlState st = s.Query("combo_inviteLanguage");
      // The combo has one item for each entry of the list, in the same order; that is what lets
      // the selected index be used on the list below.
      ASSERT_EQ(st.vecItems.size(), pWnd->GetLanguageList().size());
      if (!c.szSelected) {
        EXPECT_EQ(st.nSelected, -1);
        return;
      }
      ASSERT_GE(st.nSelected, 0);
      EXPECT_EQ(U8(pWnd->GetLanguageList()[static_cast<size_t>(st.nSelected)].second),
                c.szSelected);
    });
  }
}

TEST_F(SettingWindow, TheJoinBeforeHostTimeSelectsItsItem) {
  Load(Host().Bit("UserOption3Bit27"));
  // Pairs of minutes and the item expected. 0 stands for any time, which is the last item and not
  // the first.
  const std::pair<int, int> kCases[] = {{0, 3}, {5, 0}, {10, 1}, {15, 2}};
  for (const auto& kCase : kCases) {
    const int nMinutes = kCase.first;
    const int nItem = kCase.second;
    SCOPED_TRACE(nMinutes);
    auto pWnd = NewWindow();
    pWnd->m_nJbhPriorTime = nMinutes;
    Run(*pWnd, [&](CSession& s) {
      const ControlState st = s.Query("combo_jbhtime");
      EXPECT_EQ(st.vecItems,
                (std::vector<std::string>{"5 minutes", "10 minutes", "15 minutes", "Any time"}));
      EXPECT_EQ(st.nSelected, nItem);
    });
  }
  // A recurring meeting without a recurrence type keeps the combo as it was filled.
  auto pWnd = NewWindow();
  // For an ordinary meeting 10 minutes would select item 1, as in the loop above. The -1 expected
  // here shows that the selection was left out, not that the value was unknown.
  pWnd->m_nJbhPriorTime = 10;
  pWnd->LoadApptInfo(u"{\"recurrence\":true,\"recurrenceType\":0}");
  Run(*pWnd, [&](CSession& s) { EXPECT_EQ(s.Query("combo_jbhtime").nSelected, -1); });
}

// First an account without a personal number, where that choice is hidden and the other is
// selected; then an existing meeting on an account that has one, where both choices show their
// numbers.
TEST_F(SettingWindow, TheMeetingIdRowsFollowThePersonalMeetingId) {
  {
    Load(Host().Key("roomMeetingId", ""));
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      EXPECT_FALSE(s.Query("personal_meetingid").bVisible);
      EXPECT_TRUE(s.Query("new_meetingid").bChecked);
    });
  }
  Load(Host().Key("roomMeetingId", "1234567890"));
  auto pWnd = NewWindow(u"9876543210");
  Run(*pWnd, [&](CSession& s) {
    const ControlState st = s.Query("personal_meetingid");
    EXPECT_EQ(st.strText,
              U8(FormatResString(5239, "s", FormatMeetingNumber(u"1234567890", u" ").c_str())));
    // Compared twice: with the formatted resource, which checks the number's grouping, and then
    // with the English text itself, because the first comparison would also hold if the two
    // resources had the same wording.
    EXPECT_EQ(s.Query("new_meetingid").strText,
              U8(FormatResString(5241, "s", FormatMeetingNumber(u"9876543210", u" ").c_str())));
    // The existing meeting keeps its own number: the two choices must not read alike.
    EXPECT_EQ(s.Query("new_meetingid").strText, "Use meeting ID 987 654 3210");
    EXPECT_EQ(st.strText.find("Use personal"), 0u);
  });
}

TEST_F(SettingWindow, TspProviderNamesUpToSixteenCharactersAreUsedWhole) {
  Load(Host());
  // The first name is 16 characters long and is used whole. The second has 17 and is cut to its
  // first 13, so the limit and the length kept are two different numbers.
  const std::pair<const char16_t*, const char*> kCases[] = {
      {u"Sixteen-Letters!", "Sixteen-Letters!"}, {u"Seventeen-Letters", "Seventeen-Let"}};
  for (const auto& kCase : kCases) {
    const char16_t* const szName = kCase.first;
    const char* const szShown = kCase.second;
    auto pWnd = NewWindow();
    pWnd->m_bPstnEnabled = true;
    pWnd->m_bEnableTSP = true;
    pWnd->m_nTspAccountCount = 2;
    pWnd->m_strTspServiceProvider = szName;
    const bool bWhole = std::u16string(szName).size() <= 16;
    Run(*pWnd, [&](CSession& s) {
      const ControlState st = s.Query("combo_tsp");
      ASSERT_EQ(st.vecItems.size(), 2u);
      // Each item is the name followed by a resource text: 5161 and 5162 for the two accounts when
      // the name is whole, 5163 and 5164 when it has been cut.
      EXPECT_EQ(st.vecItems[0], szShown + U8(LoadResStringEx(bWhole ? 5161 : 5163)));
      EXPECT_EQ(st.vecItems[1], szShown + U8(LoadResStringEx(bWhole ? 5162 : 5164)));
    });
  }
}

struct AudioCase {
  const char* szWhat;
  int nTspAccounts;
  bool bHybrid;
  bool bTelephony;
  bool bThirdParty;
  int nAudioOption;     // the model's, for an existing meeting
  int nTspAudioOption;  // the model's
  // The controls expected to be visible, in no particular order. Those in kAll that are not named
  // here must be hidden.
  std::vector<std::string> vecShown;
  const char* szSelected;
  // Number of items in combo_tsp. It is above 0 only in the case with two accounts, the one in
  // which the combo itself is shown.
  int nTspItems;
};

TEST_F(SettingWindow, TheAudioChoicesFollowTheAccountsAndTheModel) {
  Load(Host());
  // In the first two cases there is no TSP account and nAudioOption 2 asks for both kinds; without
  // telephony that becomes computer audio. In the other three nTspAudioOption varies: 1 is the
  // telephone, 4 falls back to 1 when hybrid audio is missing, and 5 with hybrid audio selects
  // both kinds and the second account.
  const std::vector<AudioCase> kCases = {
      {"no TSP, telephony, third party, both chosen",
       0,
       false,
       true,
       true,
       2,
       1,
       {"radiobtn_audio_telephony", "radiobtn_audio_voip", "radiobtn_audio_both",
        "radiobtn_audio_3rd"},
       "radiobtn_audio_both",
       0},
      {"no TSP, no telephony: both becomes computer audio",
       0,
       false,
       false,
       false,
       2,
       1,
       {"radiobtn_audio_telephony", "radiobtn_audio_voip"},
       "radiobtn_audio_voip",
       0},
      {"one TSP account, telephone",
       1,
       false,
       true,
       false,
       0,
       1,
       {"radiotsp_audio_telephony", "radiobtn_audio_voip", "radiobtn_audio_both"},
       "radiotsp_audio_telephony",
       0},
      {"one TSP account without hybrid audio: 4 becomes 1",
       1,
       false,
       false,
       false,
       0,
       4,
       {"radiotsp_audio_telephony", "radiobtn_audio_voip"},
       "radiotsp_audio_telephony",
       0},
      {"two TSP accounts, hybrid, second account both",
       2,
       true,
       false,
       false,
       0,
       5,
       {"radiotsp_audio_telephony", "radiobtn_audio_voip", "radiobtn_audio_both", "combo_tsp"},
       "radiobtn_audio_both",
       2},
  };
  const char* const kAll[] = {"radiobtn_audio_telephony", "radiotsp_audio_telephony",
                              "radiobtn_audio_voip",      "radiobtn_audio_both",
                              "radiobtn_audio_3rd",       "combo_tsp"};
  for (const AudioCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    // Given a meeting number, the window belongs to an existing meeting and shows the options of
    // the model. A new meeting takes its TSP account from the stored defaults, as the next test
    // shows.
    auto pWnd = NewWindow(u"1112223334");
    pWnd->m_bPstnEnabled = true;
    pWnd->m_bEnableTSP = c.nTspAccounts > 0;
    pWnd->m_nTspAccountCount = c.nTspAccounts;
    pWnd->m_strTspServiceProvider = u"Conf";
    pWnd->m_bTspSupportHybirdAudio = c.bHybrid;
    pWnd->m_bTelephonySupported = c.bTelephony;
    pWnd->m_bThirdPartyAudioEnabled = c.bThirdParty;
    pWnd->m_nAudioOption = c.nAudioOption;
    pWnd->m_nTspAudioOption = c.nTspAudioOption;
    Run(*pWnd, [&](CSession& s) {
      for (const char* szName : kAll) {
        const bool bShown =
            std::find(c.vecShown.begin(), c.vecShown.end(), szName) != c.vecShown.end();
        EXPECT_EQ(s.Query(szName).bVisible, bShown) << szName;
      }
      EXPECT_TRUE(s.Query(c.szSelected).bChecked) << c.szSelected;
      const ControlState tsp = s.Query("combo_tsp");
      EXPECT_EQ(static_cast<int>(tsp.vecItems.size()), c.nTspItems);
      if (c.nTspItems == 2) {
        EXPECT_EQ(tsp.nSelected, 1);  // option 5: the second account
      }
      // The member counts the choices and not the account combo, which is taken off again. The
      // last case shows four controls, of which three are choices.
      EXPECT_EQ(pWnd->m_nVisibleAudioOptions,
                static_cast<int>(c.vecShown.size()) - (c.nTspItems ? 1 : 0));
    });
  }
}

// Writes the defaults file into the temporary prefix and opens a new meeting with two TSP
// accounts, once with a stored integer and once with the same digit as a string.
TEST_F(SettingWindow, ANewMeetingTakesTheTspAccountStoredInTheDefaults) {
  Load(Host());
  char16_t szPath[MAX_PATH] = {0};
  ASSERT_NE(GetPluginAppDataPath(u"defaultSetting.json", szPath), 0);
  // 1 is the second account; a value that is not an integer is passed over.
  const std::pair<const char*, int> kCases[] = {{"1", 1}, {"\"1\"", 0}};
  for (const auto& kCase : kCases) {
    const char* const szStored = kCase.first;
    const int nSelected = kCase.second;
    SCOPED_TRACE(szStored);
    ASSERT_TRUE(WriteFileReplacing(szPath, std::string("{\"TSPComboSelect\":") + szStored + "}"));
    W strRead;
    // Read back first. In the second case 0 is also what a missing file would give, so the test
    // has to show that the stored value was there to be passed over.
    ReadDefaultSetting(strRead);
    ASSERT_NE(U8(strRead).find("TSPComboSelect"), std::string::npos);
    auto pWnd = NewWindow();
    pWnd->m_bPstnEnabled = true;
    pWnd->m_bEnableTSP = true;
    pWnd->m_nTspAccountCount = 2;
    pWnd->m_strTspServiceProvider = u"Conf";
    // The same model value is used in both cases, so the second account in the first case can come
    // only from the stored default.
    pWnd->m_nTspAudioOption = 1;
    Run(*pWnd, [&](CSession& s) { EXPECT_EQ(s.Query("combo_tsp").nSelected, nSelected); });
  }
}

// Opens one occurrence of a series twice, with and without the account bit that makes the window
// lock it. The short list is checked in both states; the long one just in the locked state,
// because without the lock its controls depend on other settings too.
TEST_F(SettingWindow, OneOccurrenceOfARecurringMeetingLocksItsOptions) {
  const char* const kLocked[] = {"chk_signedinuser",    "chk_password",         "edit_pwd",
                                 "radiobtn_audio_voip", "chk_approve_or_block", "chk_qa"};
  // Every option that applies to the whole series.
  const char* const kSeriesWide[] = {"chk_signedinuser",
                                     "chk_publicEvent",
                                     "chk_url_in_location",
                                     "combo_meetingtemplate",
                                     "combo_jbhtime",
                                     "chk_password",
                                     "edit_pwd",
                                     "chk_unmute_all",
                                     "chk_moderated_unmute",
                                     "chk_additional_dc_regions",
                                     "chk_approve_or_block",
                                     "link_domain_edit",
                                     "link_ab_country_edit",
                                     "enhanced_encryption",
                                     "end_to_end_encryption",
                                     "radiobtn_audio_telephony",
                                     "radiotsp_audio_telephony",
                                     "radiobtn_audio_voip",
                                     "radiobtn_audio_both",
                                     "radiobtn_audio_3rd",
                                     "link_country_select",
                                     "edit_alternatehost_input",
                                     "chk_qa",
                                     "chk_private_mode",
                                     "chk_invitees",
                                     "combo_meeting_summary_privilege",
                                     "lb_meeting_summary_privilege",
                                     "combo_meeting_query_privilege",
                                     "lb_meeting_query_privilege"};
  for (bool bRecurrenceSupported : {true, false}) {
    SCOPED_TRACE(bRecurrenceSupported);
    Load(Host().Bit("UserOption6Bit23", bRecurrenceSupported));
    // The two passes expect opposite log lines, so the second must not see those of the first.
    m_lines.clear();
    auto pWnd = NewWindow(u"1112223334");
    // The start time of the original occurrence, together with the recurrence flag, makes this a
    // single occurrence and not the whole series.
    pWnd->LoadApptInfo(u"{\"originalStartTime\":1700000000,\"recurrence\":true}");
    Run(*pWnd, [&](CSession& s) {
      for (const char* szName : kLocked) {
        const ControlState state = s.Query(szName);
        // Q&A that the account does not offer stays disabled while hidden.
        const bool bOffered = std::string(szName) != "chk_qa" || state.bVisible;
        // With the lock, each is expected to be disabled. Without it each is expected to be
        // enabled, except chk_qa while it is hidden, for which bOffered is false.
        EXPECT_EQ(state.bEnabled, !bRecurrenceSupported && bOffered) << szName;
      }
      if (bRecurrenceSupported) {
        for (const char* szName : kSeriesWide) {
          const ControlState state = s.Query(szName);
          // Checked before the enabled state, so that a mistyped or removed name is not taken for
          // a disabled control.
          EXPECT_TRUE(state.bExists) << szName;
          EXPECT_FALSE(state.bEnabled) << szName;
        }
        EXPECT_FALSE(s.Query("link_country_select").bVisible);
      }
    });
    EXPECT_EQ(Logged("bLockOccurrenceOrException is false, do not need check lock options!"),
              !bRecurrenceSupported);
    EXPECT_EQ(Logged("[CDuiSettingWnd::CheckLockForOccurrenceOrException] bRet:1"),
              bRecurrenceSupported);
  }
}

TEST_F(SettingWindow, TheSingleAuthenticationOptionNamesItselfInTheLabel) {
  // The label's own text and a separator; the name of the account's single option follows it.
  const std::string strLead = U8(LoadResStringEx(5123)) + ": ";
  const std::string str40(40, 'a');
  // 35 letters and 6 more, 41 in all: one over the limit of 40. The label then keeps the first 35
  // and three dots, and the full text moves to the tooltip. The name of exactly 40 stays whole and
  // leaves the tooltip empty.
  const std::string str41 = std::string(35, 'b') + "cdefgh";
  struct Case {
    std::string strName;
    std::string strText;
    std::string strTip;
  };
  const Case kCases[] = {
      {str40, strLead + str40, ""},
      {str41, strLead + std::string(35, 'b') + "...", strLead + str41},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.strName.size());
    HostProfileBuilder b = Host();
    b.Auth("auth-1", c.strName, 0, true).SignedInUsersFeature().Proto();
    Load(b);
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      // The label is filled again after each check. It has to be built from the original text each
      // time; building on the label already shown would append the name once more with each
      // refill.
      for (int nRefill = 0; nRefill < 3; ++nRefill) {
        SCOPED_TRACE(nRefill);
        const ControlState st = s.Query("chk_signedinuser");
        EXPECT_EQ(st.strText, c.strText);
        EXPECT_EQ(U8(W(pWnd->m_pChkSignedInUser->GetToolTip().GetData())), c.strTip);
        pWnd->FillAuthList();
      }
      // After the last refill too the combo holds the one option once, so filling replaces the
      // items and does not add to them.
      EXPECT_EQ(s.Query("combo_authlist").vecItems, std::vector<std::string>{c.strName});
    });
  }
}

// The combo and the model are made to disagree on purpose, to show which of them saving reads.
TEST_F(SettingWindow, TheSavedSummaryTemplateIsTheOneChosenInTheCombo) {
  Load(Host());
  auto pWnd = NewWindow();
  Json::Value saved;
  Run(*pWnd, [&](CSession&) {
    pWnd->m_bMeetingSummaryTemplateSupported = true;
    SummaryTemplateInfo first, second;
    first.id = u"tpl-a";
    first.name = u"Minutes";
    second.id = u"tpl-b";
    second.name = u"Actions";
    pWnd->m_vecSummaryTemplates = {first, second};
    pWnd->m_bSummaryTemplatesLoaded = true;
    // The model names the first template. It still does when the second is selected below without
    // a notification, so a save that trusted the member would write tpl-a.
    pWnd->m_strMeetingSummaryTemplateId = u"tpl-a";
    pWnd->PopulateMeetingSummaryTemplateCombo();
    ASSERT_EQ(pWnd->m_pComboSummaryTemplate->GetCount(), 2);
    // Chosen without the notification a click sends.
    pWnd->m_pComboSummaryTemplate->SelectItem(1, false, false);
    W strJson;
    // Saved inside the callback, while the combo it reads still exists. The parsed result is kept
    // for the check after the run.
    pWnd->SaveDataToJson(strJson);
    saved = Parse(strJson);
  });
  EXPECT_EQ(saved["meetingSummaryTemplateId"].asString(), "tpl-b");
}

// In high contrast the closed summary-template combo shows its choice on the palette's ground,
// not in the palette's text colour on the skin's white frame, at each dpi.
class SettingWindowHighContrast : public SettingWindow, public ::testing::WithParamInterface<int> {
 protected:
  // The dpi is set before the base set-up loads the package and high contrast is switched on after
  // it; both are in place before the test makes its window.
  void SetUp() override {
    m_pDpi = std::make_unique<jvxtest::DpiGuard>(GetParam());
    ASSERT_TRUE(m_pDpi->IsSet());
    SettingWindow::SetUp();
    DuiLib::CPaintManagerUI::SetHighContrast(true);
  }
  // A member and not a local of SetUp, so that the dpi lasts through the test body and the
  // tear-down.
  std::unique_ptr<jvxtest::DpiGuard> m_pDpi;
};

TEST_P(SettingWindowHighContrast, TheChosenSummaryTemplateCanBeRead) {
  Load(Host());
  auto pWnd = NewWindow(u"123");
  std::vector<std::string> vecColour;
  std::string strReport;
  Run(*pWnd, [&](CSession& s) {
    pWnd->m_bMeetingSummaryTemplateSupported = true;
    pWnd->m_bAutoMeetingSummarySupported = true;
    // Hands the window a list of two templates as a reply in JSON, where the test before this one
    // fills the members directly. The list then passes through the same parsing as a real reply.
    pWnd->ToviFeedback(
        16,
        Wd(R"({"status":true,"templates":[{"id":"a","name":"Minutes"},{"id":"b","name":"Actions"}]})")
            .c_str());
    pWnd->UpdateAssistantOptionVisibility();
    // When the advanced rows are folded the combo is hidden with them. The button is clicked just
    // when it is shown, so the test works from either state.
    if (s.Query("btn_more").bVisible) {
      s.Click("btn_more");
    }
    ASSERT_TRUE(s.Query("combo_meeting_summary_template").bVisible);
    ASSERT_EQ(pWnd->m_pComboSummaryTemplate->GetCount(), 2);
    // The closed combo needs a chosen text, as the contrast check has something to judge only
    // where text is painted.
    pWnd->m_pComboSummaryTemplate->SelectItem(0, false, false);
    s.Wait(50);  // the deferred relayout
    // Keeps the findings about colour and leaves out the other kinds, which are not the subject
    // here. The texts are collected instead of counted, so that a failure prints which ones cannot
    // be read.
    for (const auto& f : CheckLayout(s.GetHWND())) {
      if (f.strKind == "colour") {
        vecColour.push_back(f.strText);
      }
    }
    EXPECT_TRUE(KeptPicture::Picture(
        s.GetHWND(), "settings-summary-template-high-contrast-" + std::to_string(GetParam())));
  });
  EXPECT_EQ(vecColour, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Dpi,
                         SettingWindowHighContrast,
                         ::testing::Values(96, 144),
                         jvxtest::DpiName());

TEST_F(SettingWindow, ResettingForThePersonalMeetingClearsTheConflictWarnings) {
  Load(Host());
  auto pWnd = NewWindow();
  // Both start as the opposite of what is expected, so a run in which the callback never came
  // fails both checks.
  bool bShownBefore = false, bShownAfter = true;
  Run(*pWnd, [&](CSession&) {
    pWnd->m_pPanelDcConflictWarning->SetVisible(true);
    pWnd->m_bDataCenterConflict = true;
    // Read before the reset to show that the panel could be seen at all. Were it inside something
    // hidden, the check after the reset would pass without the reset doing anything.
    bShownBefore = pWnd->m_pPanelDcConflictWarning->IsVisible();
    pWnd->ResetForPersonalMeeting();
    bShownAfter = pWnd->m_pPanelDcConflictWarning->IsVisible();
  });
  EXPECT_TRUE(bShownBefore);
  EXPECT_FALSE(bShownAfter);
  EXPECT_FALSE(pWnd->m_bDataCenterConflict);
}

// ---- Accessible names ----

TEST_F(SettingWindow, EveryOptionIsNamedAfterItsLabelForAScreenReader) {
  Load(Host().Bit("UserOption3Bit57"));
  auto pWnd = NewWindow();
  // What one control tells a screen reader. The values are copied during the run and compared
  // after it, when the controls are gone.
  struct Seen {
    std::string strName, strText;
    std::string strDisplay, strPrefix, strSuffix;
  };
  std::vector<Seen> vecSeen;
  std::map<std::string, std::string> mapText;
  const char* const kControls[] = {"combo_meetingtemplate",
                                   "new_meetingid",
                                   "personal_meetingid",
                                   "chk_password",
                                   "edit_pwd",
                                   "btn_invitees_help",
                                   "lb_passwordhelp",
                                   "btn_chk_auto_meeting_aihm_help",
                                   "lb_passcode_embedded_help",
                                   "chk_waitingroom",
                                   "btn_waitingroom_help",
                                   "combo_wr_auto_time",
                                   "combo_wr_manaul_time",
                                   "enhanced_encryption",
                                   "end_to_end_encryption",
                                   "tooltip_enhanced_encryption",
                                   "tooltip_end_to_end_encryption",
                                   "text_encryption_note",
                                   "radiobtn_hostvideoon",
                                   "radiobtn_hostvideooff",
                                   "radiobtn_attendeevideoon",
                                   "radiobtn_attendeevideooff",
                                   "radiobtn_local_record",
                                   "radiobtn_cloud_record",
                                   "txt_publicEvent",
                                   "combo_authlist",
                                   "chk_signedinuser",
                                   "combo_meeting_query_privilege",
                                   "combo_meeting_summary_privilege",
                                   "link_domain_edit"};
  // The controls whose visible text the expected names are built from. Their texts are read from
  // the same window, so the test does not depend on the wording.
  const char* const kLabels[] = {"lb_meetingtemplate",
                                 "group_meetingidOption",
                                 "chk_password",
                                 "lb_pwd_Embedded",
                                 "chk_waitingroom",
                                 "lb_wr_Embedded",
                                 "radiobtn_wr_auto_admit",
                                 "radiobtn_wr_manual_admit",
                                 "group_encryptionOption",
                                 "text_encryption_note",
                                 "group_videoOption",
                                 "lb_videooptionhosttitle",
                                 "lb_videooptionattendeetitle",
                                 "chk_auto_record",
                                 "chk_signedinuser",
                                 "lb_meeting_query_privilege",
                                 "lb_meeting_summary_privilege",
                                 "domain_digest"};
  bool bWaitingNote = false;
  Run(*pWnd, [&](CSession& s) {
    for (const char* szLabel : kLabels) {
      mapText[szLabel] = U8(W(Find(s, Wd(szLabel).c_str())->GetText().GetData()));
    }
    // Decides the name expected for the waiting-room box: with the note visible it is the box's
    // text, a space and the note; with the note hidden the space remains at the end.
    bWaitingNote = s.Query("lb_wr_Embedded").bVisible;
    for (const char* szName : kControls) {
      CControlUI* p = Find(s, Wd(szName).c_str());
      ASSERT_NE(p, nullptr) << szName;
      // Fatal, because the next lines read the name, prefix and suffix through this object.
      ASSERT_NE(p->GetAccObject(), nullptr) << szName;
      vecSeen.push_back({szName, "", U8(W(p->GetAccObject()->GetDisplayName().GetData())),
                         U8(W(p->GetAccObject()->GetPrefix().GetData())),
                         U8(W(p->GetAccObject()->GetSuffix().GetData()))});
    }
  });
  const auto res = [](UINT nId) { return U8(LoadResStringEx(nId)); };
  const std::string strSecurity = res(5240);
  // (control, display name or "" when not checked, prefix or "" when not checked)
  const std::map<std::string, std::pair<std::string, std::string>> kWanted = {
      {"combo_meetingtemplate", {"", mapText["lb_meetingtemplate"]}},
      {"new_meetingid", {"", mapText["group_meetingidOption"]}},
      {"personal_meetingid", {"", mapText["group_meetingidOption"]}},
      {"chk_password", {mapText["chk_password"] + " " + mapText["lb_pwd_Embedded"], strSecurity}},
      {"edit_pwd", {"", strSecurity + " " + mapText["chk_password"]}},
      {"btn_invitees_help", {"", res(5502)}},
      {"lb_passwordhelp", {res(5413), strSecurity}},
      {"btn_chk_auto_meeting_aihm_help", {"", res(5495) + " "}},
      {"lb_passcode_embedded_help", {res(5412), strSecurity}},
      {"chk_waitingroom",
       {mapText["chk_waitingroom"] + " " + (bWaitingNote ? mapText["lb_wr_Embedded"] : ""),
        strSecurity}},
      {"btn_waitingroom_help", {"", res(5197) + " "}},
      {"combo_wr_auto_time", {"", mapText["radiobtn_wr_auto_admit"]}},
      {"combo_wr_manaul_time", {"", mapText["radiobtn_wr_manual_admit"]}},
      {"enhanced_encryption", {"", mapText["group_encryptionOption"]}},
      {"end_to_end_encryption", {"", mapText["group_encryptionOption"]}},
      {"tooltip_enhanced_encryption", {res(5312), ""}},
      {"tooltip_end_to_end_encryption", {res(5313), ""}},
      {"radiobtn_hostvideoon",
       {"", mapText["group_videoOption"] + mapText["lb_videooptionhosttitle"]}},
      {"radiobtn_hostvideooff",
       {"", mapText["group_videoOption"] + mapText["lb_videooptionhosttitle"]}},
      {"radiobtn_attendeevideoon",
       {"", mapText["group_videoOption"] + mapText["lb_videooptionattendeetitle"]}},
      {"radiobtn_attendeevideooff",
       {"", mapText["group_videoOption"] + mapText["lb_videooptionattendeetitle"]}},
      {"radiobtn_local_record", {"", mapText["chk_auto_record"]}},
      {"radiobtn_cloud_record", {"", mapText["chk_auto_record"]}},
      {"combo_authlist", {"", mapText["chk_signedinuser"]}},
      {"chk_signedinuser", {"", strSecurity}},
      {"combo_meeting_query_privilege", {"", mapText["lb_meeting_query_privilege"]}},
      {"combo_meeting_summary_privilege", {"", mapText["lb_meeting_summary_privilege"]}},
      {"link_domain_edit", {"", mapText["domain_digest"]}}};
  // In the table an empty string means that nothing is compared. Had the group's title come back
  // empty, part of the prefix expected for the four video choices would be missing without notice,
  // so it is checked first.
  ASSERT_FALSE(mapText["group_videoOption"].empty());
  for (const Seen& seen : vecSeen) {
    SCOPED_TRACE(seen.strName);
    if (seen.strName == "txt_publicEvent") {
      EXPECT_EQ(seen.strSuffix, res(5177));
      continue;
    }
    if (seen.strName == "text_encryption_note") {
      // The note's text without its markup.
      EXPECT_FALSE(seen.strDisplay.empty());
      EXPECT_EQ(seen.strDisplay.find('{'), std::string::npos);
      continue;
    }
    const auto it = kWanted.find(seen.strName);
    // A control added to kControls needs an entry in the table or a branch of its own above;
    // otherwise the test stops here.
    ASSERT_NE(it, kWanted.end());
    if (!it->second.first.empty()) {
      EXPECT_EQ(seen.strDisplay, it->second.first);
    }
    if (!it->second.second.empty()) {
      EXPECT_EQ(seen.strPrefix, it->second.second);
    }
  }
}

// ---- Layout ----

TEST_F(SettingWindow, FiveAudioChoicesTakeTwoColumnsAndThreeOneRow) {
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    Find(s, u"group_audioOption")->SetVisible(true);
    // Hidden so that the heights below come from the heading, the line and the choices alone.
    for (const char16_t* szName : {u"panel_country_selector", u"combo_tsp",
                                   u"chk_reduceBitRateForAudio", u"edit_3rdPartyAudio"}) {
      Find(s, szName)->SetVisible(false);
    }
    const char16_t* const kChoices[] = {u"radiobtn_audio_telephony", u"radiotsp_audio_telephony",
                                        u"radiobtn_audio_voip", u"radiobtn_audio_both",
                                        u"radiobtn_audio_3rd"};
    for (const char16_t* szName : kChoices) {
      Find(s, szName)->SetVisible(true);
    }
    pWnd->RelayoutAudioOptions();
    EXPECT_EQ(pWnd->m_pAudioLayout->GetColumns(), 2);
    EXPECT_EQ(pWnd->m_pAudioLayout->GetFixedHeight(), 60);
    // The heading's 28, the line, two rows of choices.
    EXPECT_EQ(pWnd->m_pGroupAudioOption->GetFixedHeight(), 28 + 1 + 60);
    Find(s, u"radiotsp_audio_telephony")->SetVisible(false);
    Find(s, u"radiobtn_audio_3rd")->SetVisible(false);
    Find(s, u"panel_country_selector")->SetVisible(true);
    pWnd->RelayoutAudioOptions();
    // One row of 30 for the three choices and 30 for the country selector. The sum is 89 again, as
    // before: the selector takes the room of the row that went away.
    EXPECT_EQ(pWnd->m_pGroupAudioOption->GetFixedHeight(), 28 + 1 + 30 + 30);
  });
}

TEST_F(SettingWindow, TheManualAdmitLabelWrapsToThePanel) {
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    pWnd->m_pPanelWaitingroomSuboptions->SetVisible(true);
    // Lets the deferred relayout give the panel and the label their real widths, which the
    // following lines compute with.
    s.Wait(50);
    COptionUI* pLabel = pWnd->m_pRadiobtnWrManualAdmit;
    const int nWidth = pWnd->m_pPanelWaitingroomSuboptions->GetWidth() - pLabel->GetPadding().left -
                       pLabel->GetPadding().right;
    ASSERT_GT(nWidth, 60);
    // Lines of the stand-in's 12-pixel font are 17 high. The text has the width the row leaves
    // beside the time combo, right of the choice's 20-pixel mark: as many "x" as fit it, shaped.
    ASSERT_GT(pLabel->GetWidth(), 60);
    // The label wraps within the narrower of the two widths, less the 20 pixels that the mark
    // takes.
    const int nRoom = std::min(nWidth, pLabel->GetWidth()) - 20;
    int nPerLine = 1;
    // Counts up as long as one more letter still fits, so nPerLine ends as the largest number that
    // does. It is measured with the reference text helper and not with the label, so the
    // expectation does not come from the code under test.
    while (jvxtextref::UiWidth(std::u16string(static_cast<size_t>(nPerLine + 1), u'x')) <= nRoom) {
      ++nPerLine;
    }
    struct Case {
      int nLines;
      int nHeight;
      int nTopPadding;
    };
    // One line keeps the row's height of 30 with 6 above the text. Three lines need 3 * 17 + 4 =
    // 55 and start at the top without extra padding.
    for (const Case& c : {Case{1, 30, 6}, Case{3, 3 * 17 + 4, 0}}) {
      SCOPED_TRACE(c.nLines);
      std::u16string strText;
      // Each word is two letters short of a full line, so one fits on a line and a second does
      // not. The number of words is then the number of lines.
      for (int i = 0; i < c.nLines; ++i) {
        strText += std::u16string(static_cast<size_t>(nPerLine - 2), u'x') + u" ";
      }
      pLabel->SetText(strText.c_str());
      // A height the function would not produce, so that the value read below must have been
      // written by it.
      pLabel->SetFixedHeight(1);
      pWnd->FitManualAdmitLabel();
      EXPECT_EQ(pLabel->GetFixedHeight(), c.nHeight);
      EXPECT_EQ(pLabel->GetTextPadding().top, c.nTopPadding);
      EXPECT_EQ(pLabel->GetMaxWidth(), nWidth);
    }
  });
}

TEST_F(SettingWindow, FoldingAndExpandingTheAdvancedRows) {
  Load(Host().Bit("UserOption3Bit27").Bit("UserOption8Bit37").Bit("IsModerateUnmuteLocked"));
  auto pWnd = NewWindow();
  // A series with recurrence type 0. Such a meeting has no time for joining before the host, which
  // is why the combo and its label stay hidden below although their row is expanded.
  pWnd->LoadApptInfo(u"{\"recurrence\":true,\"recurrenceType\":0}");
  Run(*pWnd, [&](CSession& s) {
    // The host locks moderated unmuting: checked and both boxes disabled, even folded.
    EXPECT_TRUE(s.Query("chk_moderated_unmute").bChecked);
    EXPECT_FALSE(s.Query("chk_moderated_unmute").bEnabled);
    EXPECT_FALSE(s.Query("chk_unmute_all").bEnabled);
    // Expanding moves the focus to the first row that appears, and folding moves it to the button
    // that expands again. The control that had the focus is hidden in both directions, so the
    // focus needs a new place.
    pWnd->ShowMoreOptionsAndFocus(true);
    EXPECT_TRUE(s.Query("btn_less").bVisible);
    EXPECT_FALSE(s.Query("btn_more").bVisible);
    EXPECT_TRUE(s.Query("chk_joinbeforehost").bVisible);
    EXPECT_TRUE(s.Query("chk_joinbeforehost").bFocused);
    // Recurrence type 0: no time to join before the host.
    EXPECT_FALSE(s.Query("combo_jbhtime").bVisible);
    EXPECT_FALSE(s.Query("lb_jhbbeforestart").bVisible);
    EXPECT_TRUE(pWnd->m_bMoreOptionsShown);
    pWnd->ShowMoreOptionsAndFocus(false);
    EXPECT_FALSE(s.Query("chk_joinbeforehost").bVisible);
    EXPECT_TRUE(s.Query("btn_more").bFocused);
    EXPECT_FALSE(pWnd->m_bMoreOptionsShown);
  });
}

TEST_F(SettingWindow, TheDataCentreNoteStaysHiddenAfterFoldingAndExpanding) {
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    // Shown by hand, so that the note's panel takes part in the folding whatever the profile
    // offers.
    pWnd->m_pPanelDataCenterRegion->SetVisible(true);
    pWnd->ShowMoreOptions(true);
    pWnd->m_pLbCheckDcNote->SetVisible(true);
    pWnd->ShowMoreOptions(false);
    EXPECT_FALSE(s.Query("lb_check_dc_note").bVisible);
    pWnd->ShowMoreOptions(true);
    // Asks for the note's own flag. The visible state read while folded is false in any case when
    // the rows around the note are hidden, so it cannot show whether the flag was cleared.
    EXPECT_FALSE(pWnd->m_pLbCheckDcNote->IsOwnVisible());
  });
}

// Starts from the folded state, shows a known set of rows and compares the group's height with
// their sum.
TEST_F(SettingWindow, TheOptionGroupHeightSumsItsVisibleRows) {
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    (void)s;
    pWnd->ShowMoreOptions(false);
    for (CControlUI* p : std::initializer_list<CControlUI*>{
             pWnd->m_pChkMuteuponentry, pWnd->m_pChkQa, pWnd->m_pPanelQaReminder}) {
      p->SetVisible(true);
    }
    pWnd->m_pPanelDataCenterRegion->SetVisible(false);
    pWnd->m_pPanelAlternatehost->SetVisible(false);
    // Kept to show that the update changed the height; without it a group that already had the
    // expected height would pass.
    const int nBefore = pWnd->m_pGroupMeetingOption->GetFixedHeight();
    // The sum is 147: 57 for the reminder, 30 for each of the two rows and 30 for the group
    // itself. A changed row height in the layout has to be carried over here.
    pWnd->UpdateOptionGroupHeight();
    // Two rows, one reminder and the group's own 30; no data centre, alternate host or tracking.
    EXPECT_EQ(pWnd->m_pGroupMeetingOption->GetFixedHeight(), 57 + 2 * 30 + 30);
    EXPECT_EQ(pWnd->m_pPanelTracking->GetFixedHeight(), 0);
    EXPECT_NE(nBefore, pWnd->m_pGroupMeetingOption->GetFixedHeight());
  });
}

// The profile has a required field without a value, a required field preset to P2 and an optional
// one. Folded, the two required rows stay in view; expanded, the optional one joins them.
TEST_F(SettingWindow, TrackingRowsGetTheirHeightAndArePaintedFoldedAndExpanded) {
  Load(Host()
           .TrackingField("t1", "Cost centre", "A^^^B", true)
           .TrackingField("t2", "Project", "P1^^^P2", true, "P2")
           .TrackingField("t3", "Region", "North^^^South", false));
  auto pWnd = NewWindow();
  // The starting values are ones the checks reject, such as a height of -1 and an enabled
  // Continue, so a state that was never recorded does not pass.
  struct Seen {
    int nPanel = -1;
    std::vector<RECT> vecRows;
    RECT rcPanel{};
    bool bContinueEnabled = true;
    DWORD dwContinueBk = 0;
  };
  Seen folded, expanded;
  auto look = [&](CSession& s, Seen& seen) {
    seen.nPanel = pWnd->m_pPanelTracking->GetFixedHeight();
    seen.rcPanel = s.Query("panel_tracking").rcPos;
    // Takes the place of each visible row's combo, which is compared with the panel's place after
    // the run.
    for (const auto& pRow : pWnd->m_vecTrackingRows) {
      if (pRow->IsVisible()) {
        seen.vecRows.push_back(pRow->GetCombo()->GetPos());
      }
    }
    seen.bContinueEnabled = s.Query("btn_continue").bEnabled;
    seen.dwContinueBk = pWnd->m_pBtnContinue->GetBkColor();
  };
  Run(*pWnd, [&](CSession& s) {
    s.Wait(50);
    look(s, folded);
    // A real click on the button and not a call of the method, so the path from the click to the
    // relayout is covered as well.
    EXPECT_TRUE(s.Click("btn_more"));
    s.Wait(50);
    look(s, expanded);
  });
  // Folded: the two required rows, 48 each; expanded: all three.
  EXPECT_EQ(folded.nPanel, 2 * 48);
  EXPECT_EQ(expanded.nPanel, 3 * 48);
  ASSERT_EQ(folded.vecRows.size(), 2u);
  ASSERT_EQ(expanded.vecRows.size(), 3u);
  for (const Seen* p : {&folded, &expanded}) {
    for (const RECT& rc : p->vecRows) {
      EXPECT_GT(rc.bottom - rc.top, 0);
      EXPECT_GT(rc.right - rc.left, 0);
      // A row can have its full size and still be cut off by a panel that was given too little
      // height; these two checks would catch that.
      EXPECT_GE(rc.top, p->rcPanel.top);
      EXPECT_LE(rc.bottom, p->rcPanel.bottom);
    }
  }
  // The empty required field is on screen, so a disabled Continue has its reason in view; and
  // the disabled Continue does not keep the blue of one that can be clicked.
  EXPECT_FALSE(folded.bContinueEnabled);
  EXPECT_EQ(folded.dwContinueBk, 0xFF9CC3F5u);
}

TEST_F(SettingWindow, AContinueThatCanBeClickedIsBlue) {
  // The counterpart of the test above: this account has no tracking fields, so no required value
  // is missing and Continue is enabled.
  Load(Host());
  auto pWnd = NewWindow();
  DWORD dwBk = 0;
  bool bEnabled = false;
  Run(*pWnd, [&](CSession& s) {
    bEnabled = s.Query("btn_continue").bEnabled;
    dwBk = pWnd->m_pBtnContinue->GetBkColor();
  });
  EXPECT_TRUE(bEnabled);
  EXPECT_EQ(dwBk, 0xFF2D8CFFu);
}

// A tracking row's reminder, once shown, takes its room in the panel in every language: both rows
// and the reminder lie whole inside the panel, one under the other, and what follows the panel
// starts below it; the window shows nothing cut or overlapping.
TEST_F(SettingWindow, ATrackingRowWithItsReminderCountsTheReminderToo) {
  Load(Host()
           .TrackingField("t1", "Cost centre", "A^^^B", true, "A")
           .TrackingField("t2", "Project", "P1^^^P2", true, "P1"));
  // The reminder's text has a different length in each language and may wrap to more lines. The
  // checks compare places and not fixed heights, so one set serves all five.
  for (const LANGID wLanguage : {0x0409, 0x0411, 0x0419, 0x040C, 0x0C0A}) {
    SCOPED_TRACE(wLanguage);
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", wLanguage));
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      ASSERT_EQ(pWnd->m_vecTrackingRows.size(), 2u);
      CControlUI* pReminder = pWnd->m_vecTrackingRows[1]->GetReminderPanel();
      // The panel's place before the reminder is shown; the growth below is measured against it.
      const RECT rcWithout = pWnd->m_pPanelTracking->GetPos();
      pReminder->SetVisible(true);
      // The height is recalculated at once, but the controls get their new places in the deferred
      // relayout, which is why the test waits before it reads them.
      pWnd->UpdateOptionGroupHeight();
      s.Wait(50);  // the deferred relayout
      const RECT rcPanel = pWnd->m_pPanelTracking->GetPos();
      // The reminder takes room of its own: the panel grows by it.
      EXPECT_GT(rcPanel.bottom - rcPanel.top, rcWithout.bottom - rcWithout.top);
      const RECT rcFirst = pWnd->m_vecTrackingRows[0]->GetRow()->GetPos();
      const RECT rcSecond = pWnd->m_vecTrackingRows[1]->GetRow()->GetPos();
      const RECT rcReminder = pReminder->GetPos();
      EXPECT_GT(rcReminder.bottom, rcReminder.top);
      EXPECT_GE(rcFirst.top, rcPanel.top);
      EXPECT_GE(rcSecond.top, rcFirst.bottom);
      EXPECT_GE(rcReminder.top, rcFirst.bottom);
      EXPECT_LE(rcReminder.bottom, rcPanel.bottom);
      EXPECT_LE(rcSecond.bottom, rcPanel.bottom);
      // The next control in the group lies below the panel.
      auto* pGroup = static_cast<DuiLib::CContainerUI*>(
          pWnd->m_pPanelTracking->GetParent()->GetInterface(u"Container"));
      ASSERT_NE(pGroup, nullptr);
      // Goes from the control after the panel to the first visible one and checks that alone.
      // Hidden controls are passed over, since they take no room. If nothing visible follows,
      // there is nothing to compare.
      for (int i = pGroup->GetItemIndex(pWnd->m_pPanelTracking) + 1; i < pGroup->GetCount(); ++i) {
        if (CControlUI* pNext = pGroup->GetItemAt(i); pNext->IsVisible()) {
          EXPECT_GE(pNext->GetPos().top, rcPanel.bottom) << U8(W(pNext->GetName().GetData()));
          break;
        }
      }
      EXPECT_LAYOUT(s.GetHWND());
    });
  }
}

// Each batch of template icons carries an id, and the window accepts the current one. The test
// sends an outdated id to the open window, then tries to reach the window after it has closed.
TEST_F(SettingWindow, ALateIconBatchOrOneAfterTheWindowClosedReachesNothing) {
  Load(Host());
  auto pWnd = NewWindow();
  HWND hWnd = nullptr;
  int nBatch = -1;
  Run(*pWnd, [&](CSession& s) {
    hWnd = s.GetHWND();
    nBatch = pWnd->m_nIconBatchId;
    // Sent and not posted, so the window has dealt with the message before the next line runs. The
    // id is one behind the window's own.
    EXPECT_EQ(SendMessageW(hWnd, CDuiSettingWnd::kTemplateIconsMessage,
                           static_cast<WPARAM>(nBatch - 1), 0),
              0);
  });
  // Closing raises the id by one, so a batch still on its way is outdated even if it was current
  // when it was started.
  EXPECT_EQ(pWnd->m_nIconBatchId, nBatch + 1);
  EXPECT_FALSE(IsWindow(hWnd));
  // The window no longer exists, so posting to it fails and returns FALSE; that is what a loader
  // finishing late gets to see.
  EXPECT_FALSE(PostMessageW(hWnd, CDuiSettingWnd::kTemplateIconsMessage,
                            static_cast<WPARAM>(nBatch + 1), 0));
}

// ---- Security group ----

struct SecurityRow {
  const char* szName;
  // Each of the three options comes as a pair: the value the model holds and whether the account
  // has locked it.
  bool bPasscodeOn, bPasscodeLocked;
  bool bWaitingRoomOn, bWaitingRoomLocked;
  bool bSignedInOn, bSignedInLocked;
  // Rows shown, the group, the waiting room's end state and the warning.
  bool bPasscodeRow, bWaitingRoomRow, bSignedInRow, bGroup, bWaitingRoomEnds, bWarning;
};
std::ostream& operator<<(std::ostream& os, const SecurityRow& r) {
  return os << r.szName;
}

TEST_F(SettingWindow, TheSecurityRequirementDecidesTheRowsAndTheWaitingRoom) {
  // The meeting needs at least one of the three. With none on, the waiting room is switched on and
  // the warning shown, unless the waiting room is locked off. A passcode that is already on meets
  // the requirement and leaves the waiting room alone. A row that is locked off is hidden, and
  // when that holds for all three, the group goes too.
  const SecurityRow kRows[] = {
      {"all off", false, false, false, false, false, false, true, true, true, true, true, true},
      {"passcode and signed-in locked off", false, true, false, false, false, true, false, true,
       false, true, true, false},
      {"all locked off", false, true, false, true, false, true, false, false, false, false, false,
       false},
      {"passcode on", true, false, false, false, false, false, true, true, true, true, false,
       false},
      {"waiting room locked off", false, false, false, true, false, false, true, false, true, true,
       false, false},
  };
  for (const SecurityRow& r : kRows) {
    SCOPED_TRACE(::testing::Message() << r);
    HostProfileBuilder b = Host();
    b.Bit("UserOption3Bit47")
        .Bit("IsPasswordLocked", r.bPasscodeLocked)
        .Bit("IsWaitingRoomLocked", r.bWaitingRoomLocked)
        .Bit("UserOption4Bit20", r.bSignedInLocked)
        .Auth("auth-1", "Signed in", 0, true)
        .SignedInUsersFeature()
        .Proto();
    Load(b);
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      (void)s;
      // The warning is shown once per user: each row starts from a user who has not seen it.
      ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"warning_waiting_room", 0));
      // Building the window has already applied the requirement once, so the warning and the box
      // are put back before the row's own values are set.
      pWnd->m_pPanelSecurityWarning->SetVisible(false);
      pWnd->m_pChkWaitingroom->SetCheck(false, false);
      pWnd->m_bEnablePassword = r.bPasscodeOn;
      pWnd->m_bEnableWaitingRoom = r.bWaitingRoomOn;
      pWnd->m_bSignedInUsersOnly = r.bSignedInOn;
      pWnd->ApplySecurityRequirement();
      EXPECT_EQ(pWnd->m_pPanelPasscode->IsVisible(), r.bPasscodeRow);
      EXPECT_EQ(pWnd->m_pChkPassword->IsVisible(), r.bPasscodeRow);
      EXPECT_EQ(pWnd->m_pLayoutChkboxWaitingroom->IsVisible(), r.bWaitingRoomRow);
      EXPECT_EQ(pWnd->m_pChkSignedInUser->IsVisible(), r.bSignedInRow);
      EXPECT_EQ(pWnd->m_pGroupMeetingPasswordOption->IsVisible(), r.bGroup);
      EXPECT_EQ(pWnd->m_pChkWaitingroom->GetCheck(), r.bWaitingRoomEnds);
      EXPECT_EQ(pWnd->m_pPanelSecurityWarning->IsVisible(), r.bWarning);
      // A lock disables the box whether or not its row is shown.
      EXPECT_EQ(pWnd->m_pChkPassword->IsEnabled(), !r.bPasscodeLocked);
      EXPECT_EQ(pWnd->m_pChkWaitingroom->IsEnabled(), !r.bWaitingRoomLocked);
    });
  }
}

struct ContinueCase {
  const char* szName;
  // Brings the controls into the state of the case. It runs after the common starting state has
  // been set and before the button is updated.
  std::function<void(CDuiSettingWnd&)> fnSet;
  bool bEnabled;
};
std::ostream& operator<<(std::ostream& os, const ContinueCase& c) {
  return os << c.szName;
}

TEST_F(SettingWindow, ContinueIsEnabledOnlyForValidInput) {
  // Hides the three security boxes. Two cases refer to this lambda, so it has to stay in scope as
  // long as the table is used.
  auto Hide3 = [](CDuiSettingWnd& w) {
    w.m_pChkPassword->SetVisible(false);
    w.m_pChkWaitingroom->SetVisible(false);
    w.m_pChkSignedInUser->SetVisible(false);
  };
  const ContinueCase kCases[] = {
      {"nothing to check", [](CDuiSettingWnd&) {}, false},  // the requirement is unmet
      {"waiting room checked",
       [](CDuiSettingWnd& w) { w.m_pChkWaitingroom->SetCheck(true, false); }, true},
      {"no box shown, waiting room checked",
       [&](CDuiSettingWnd& w) {
         Hide3(w);
         w.m_pChkWaitingroom->SetCheck(true, false);
       },
       true},
      {"no box shown, waiting room unchecked", [&](CDuiSettingWnd& w) { Hide3(w); }, false},
      {"empty passcode",
       [](CDuiSettingWnd& w) {
         w.m_pChkPassword->SetCheck(true, false);
         w.m_pEditPwd->SetText(u"");
       },
       false},
      {"passcode",
       [](CDuiSettingWnd& w) {
         w.m_pChkPassword->SetCheck(true, false);
         w.m_pEditPwd->SetText(u"482913");
       },
       true},
      {"outside-provider audio without its text",
       [](CDuiSettingWnd& w) {
         // This and the next cases check the waiting room first. That meets the security
         // requirement, so the one thing left that can disable Continue is the one being tested.
         w.m_pChkWaitingroom->SetCheck(true, false);
         w.m_pRadiobtnAudio3rd->Selected(true, false);
         // Text made of spaces counts as missing, just like an empty field.
         w.m_pEdit3rdPartyAudio->SetText(u"   ");
       },
       false},
      {"outside-provider audio with its text",
       [](CDuiSettingWnd& w) {
         w.m_pChkWaitingroom->SetCheck(true, false);
         w.m_pRadiobtnAudio3rd->Selected(true, false);
         w.m_pEdit3rdPartyAudio->SetText(u"dial 555 0100");
       },
       true},
      {"template error shown",
       [](CDuiSettingWnd& w) {
         w.m_pChkWaitingroom->SetCheck(true, false);
         // The panels around the error are shown too, because a label inside a hidden panel would
         // not count as shown.
         w.m_pPanelMeetingtemplate->SetVisible(true);
         w.m_pPanelViewtemplate->SetVisible(true);
         w.m_pLbTemplateError->SetVisible(true);
       },
       false},
  };
  HostProfileBuilder b = Host();
  b.Bit("UserOption3Bit47").Auth("auth-1", "Signed in", 0, true).SignedInUsersFeature().Proto();
  Load(b);
  for (const ContinueCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c);
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      (void)s;
      CDuiSettingWnd& w = *pWnd;
      // Common start for each case: the three boxes are shown and unchecked, whatever the profile
      // and the requirement made of them while the window was built.
      w.m_pChkPassword->SetCheck(false, false);
      w.m_pChkWaitingroom->SetCheck(false, false);
      w.m_pChkSignedInUser->SetCheck(false, false);
      for (CControlUI* p : {static_cast<CControlUI*>(w.m_pChkPassword),
                            static_cast<CControlUI*>(w.m_pChkWaitingroom),
                            static_cast<CControlUI*>(w.m_pChkSignedInUser)}) {
        p->SetVisible(true);
      }
      c.fnSet(w);
      // Called directly, since the boxes were set without sending the notification that a click
      // would send.
      w.UpdateContinueButton();
      EXPECT_EQ(s.Query("btn_continue").bEnabled, c.bEnabled);
    });
  }
}

TEST_F(SettingWindow, ThePasscodeHelpFollowsTheEmbeddedBitAndTheText) {
  struct Case {
    bool bEmbedded;
    const char16_t* szText;
    bool bShown;
    UINT nTip;
  };
  // With an embedded passcode the help appears just for text that is not all digits, and its
  // tooltip is the same either way. Without one the help is shown for both texts, and the tooltip
  // tells them apart: 5413 for 12a4 and 5412 for 1234.
  const Case kCases[] = {
      {true, u"12a4", true, 5242},
      {true, u"1234", false, 5242},
      {false, u"12a4", true, 5413},
      {false, u"1234", true, 5412},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(U8(W(c.szText)) + (c.bEmbedded ? " embedded" : ""));
    Load(Host().Bit("UserOption3Bit25", c.bEmbedded));
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      (void)s;
      pWnd->m_pChkPassword->SetCheck(true, false);
      pWnd->m_pEditPwd->SetText(c.szText);
      pWnd->UpdatePasscodeHelp();
      EXPECT_EQ(pWnd->m_pLbPasswordhelp->IsVisible(), c.bShown);
      EXPECT_EQ(U8(W(pWnd->m_pLbPasswordhelp->GetToolTip().GetData())),
                U8(LoadResStringEx(c.nTip)));
      // An embedded passcode that is off shows no help.
      pWnd->m_pChkPassword->SetCheck(false, false);
      pWnd->UpdatePasscodeHelp();
      EXPECT_EQ(pWnd->m_pLbPasswordhelp->IsVisible(), false);
    });
  }
}

TEST(SettingWaitTime, EachAdmitTimeHasItsItem) {
  struct Case {
    int nMinutes, nType, nItem;
  };
  // Type 1 has -1 as item 0, then 5 as 1 and 15 as 3. Type 2 has an additional entry for 0 minutes
  // at item 1, which moves the rest down, so 15 is item 4. A time that is not offered, such as 20,
  // or 0 for type 1, gives item 0, and so does the unknown type 3.
  const Case kCases[] = {{-1, 1, 0}, {5, 1, 1}, {15, 1, 3}, {20, 1, 0}, {0, 1, 0},
                         {-1, 2, 0}, {0, 2, 1}, {15, 2, 4}, {20, 2, 0}, {5, 3, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(CDuiSettingWnd::WaitTimeToComboIndex(c.nMinutes, c.nType), c.nItem)
        << c.nMinutes << " minutes, type " << c.nType;
  }
}

TEST_F(SettingWindow, ASavedAuthenticationOptionTheAccountLostIsListedLast) {
  HostProfileBuilder b = Host();
  b.Auth("auth-1", "Company accounts", 2, true)
      .Auth("auth-2", "Any account", 2, false)
      .SignedInUsersFeature()
      .Proto();
  Load(b);
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    CDuiSettingWnd& w = *pWnd;
    w.m_bSignedInUsersOnly = true;
    // An id that neither of the account's two options has; it stands for an option saved with the
    // meeting and removed from the account since.
    w.m_meetingAuth.authId = u"auth-gone";
    w.m_meetingAuth.authName = u"Old option";
    w.m_meetingAuth.authType = 2;
    // Filling lists the account's own options. Updating the display then appends the saved one,
    // which puts it at index 2, after the two that still exist.
    w.FillAuthList();
    w.UpdateDataToUI();
    const ControlState combo = s.Query("combo_authlist");
    EXPECT_EQ(combo.vecItems,
              (std::vector<std::string>{"Company accounts", "Any account", "Old option"}));
    EXPECT_EQ(combo.nSelected, 2);
    EXPECT_FALSE(w.m_pPanelAuthDeletedError->IsVisible());
    // Another choice: the error names the option that is gone.
    w.m_pChkSignedInUser->SetCheck(true, false);
    // Selected without a notification, so the rows are updated by the call that follows.
    w.m_pComboAuthList->SelectItem(0, false, false);
    w.UpdateAuthDomainRows();
    EXPECT_TRUE(w.m_pPanelAuthDeletedError->IsVisible());
    EXPECT_EQ(U8(W(w.m_pTextAuthDeletedError->GetText().GetData())),
              U8(FormatResString(5255, "s", u"Old option")));
    // A visible panel with no height would still not be seen, so the height is checked in addition
    // to the visibility.
    EXPECT_GT(w.m_pPanelAuthDeletedError->GetFixedHeight(), 0);
    // A refill lists the account's options only.
    w.FillAuthList();
    EXPECT_EQ(s.Query("combo_authlist").vecItems,
              (std::vector<std::string>{"Company accounts", "Any account"}));
    // The list behind the combo shrinks together with the items. If the two differed in length, a
    // selected index would point to the wrong option.
    EXPECT_EQ(w.m_vecMeetingAuths.size(), 2u);
  });
}

TEST_F(SettingWindow, TheDomainDigestShowsThirtyCharactersWhole) {
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    (void)s;
    const std::string str30 = "a.example.com,b.example.com,cd";  // 30 characters, 3 domains
    ASSERT_EQ(str30.size(), 30u);
    pWnd->ShowAuthDomainDigest(Wd(str30));
    EXPECT_EQ(U8(W(pWnd->m_pDomainDigest->GetText().GetData())), str30);
    EXPECT_EQ(U8(W(pWnd->m_pLinkDomainEdit->GetText().GetData())),
              "{f 1}{a}" + U8(LoadResStringEx(5248)) + "{/a}{/f}");
    // One letter more makes 31 characters: the digest is cut to the first 30 and three dots, and
    // the link now names the number of domains. It is still 3, since the added letter only
    // lengthens the last one.
    pWnd->ShowAuthDomainDigest(Wd(str30 + "e"));
    EXPECT_EQ(U8(W(pWnd->m_pDomainDigest->GetText().GetData())), str30 + "...");
    EXPECT_EQ(U8(W(pWnd->m_pLinkDomainEdit->GetText().GetData())),
              "{f 1}{a}" + U8(FormatResString(5249, "d", 3)) + "{/a}{/f}");
  });
}

// ---- Locks of the host account ----

struct LockCase {
  const char* szBit;
  // The controls that must be disabled while the bit is set and enabled while it is not.
  std::vector<const char*> vecControls;
};
std::ostream& operator<<(std::ostream& os, const LockCase& c) {
  return os << c.szBit;
}

TEST_F(SettingWindow, EachLockOfTheAccountDisablesItsControls) {
  const LockCase kCases[] = {
      {"IsHostVideoLocked", {"radiobtn_hostvideoon", "radiobtn_hostvideooff"}},
      {"IsParticipantsVideoLocked", {"radiobtn_attendeevideoon", "radiobtn_attendeevideooff"}},
      {"IsAudioOptionLocked",
       {"radiobtn_audio_telephony", "radiobtn_audio_voip", "radiobtn_audio_both"}},
      {"IsMuteOnEntryLocked", {"chk_muteuponentry"}},
      {"IsAutoRecordingLocked", {"chk_auto_record", "radiobtn_local_record"}},
      {"IsMeetingToPublicEventLocked", {"chk_publicEvent"}},
      {"IsUsePMILocked", {"personal_meetingid", "new_meetingid"}},
      {"UserOption4Bit18", {"chk_url_in_location"}},
      {"IsAudioWatermarkLocked", {"chk_audiowatermark"}},
      {"UserOption4Bit8", {"chk_watermark"}},
  };
  Load(Host());
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    // The window looks the profile up afresh: each case loads its own.
    for (const LockCase& c : kCases) {
      SCOPED_TRACE(::testing::Message() << c);
      // Both states are tried, so that a lock which disabled its controls without giving them back
      // would be found as well.
      for (bool bLocked : {false, true}) {
        Load(Host().Bit(c.szBit, bLocked));
        for (const char* szName : c.vecControls) {
          CControlUI* p = Find(s, Wd(szName).c_str());
          ASSERT_NE(p, nullptr) << szName;
          p->SetEnabled(bLocked);  // the opposite, so that only the locks can set it
        }
        pWnd->ApplyProfileLocks();
        for (const char* szName : c.vecControls) {
          EXPECT_EQ(Find(s, Wd(szName).c_str())->IsEnabled(), !bLocked) << szName;
        }
      }
    }
  });
}

TEST_F(SettingWindow, ThePrivilegeCombosListTheEntriesAndSelectTheChosenOne) {
  HostProfileBuilder b = Host();
  b.SummaryPrivilege(1, false).SummaryPrivilege(2, true).QueryPrivilege(7, true);
  Load(b);
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    // The model asks for the first entry, although it is the second that was added with true. Item
    // 0 below shows that the selection follows the model.
    pWnd->m_nMeetingSummaryPrivilegeId = 1;
    pWnd->m_nMeetingQueryPrivilegeId = 9;  // not among the entries: nothing selected
    pWnd->UpdateDataToUI();
    pWnd->UpdateDataToUI();  // a refill replaces the items
    const ControlState summary = s.Query("combo_meeting_summary_privilege");
    EXPECT_EQ(summary.vecItems, (std::vector<std::string>{"privilege 1", "privilege 2"}));
    EXPECT_EQ(summary.nSelected, 0);
    const ControlState query = s.Query("combo_meeting_query_privilege");
    EXPECT_EQ(query.vecItems, std::vector<std::string>{"query 7"});
    EXPECT_EQ(query.nSelected, -1);
  });
}

// ---- Waiting-room rows ----

struct WaitingRoomFlowCase {
  int nType;
  int nEveryone, nOutside;
  // Whether the account has the new waiting room switched on; the rows for its admission times are
  // shown only then.
  bool bOn;
  int nAutoItem, nManualItem;  // -1: not selected
  bool bManualCombo, bAutoSelected;
};
std::ostream& operator<<(std::ostream& os, const WaitingRoomFlowCase& c) {
  return os << "type " << c.nType << " on " << c.bOn;
}

TEST_F(SettingWindow, TheNewWaitingRoomFlowShowsTheAccountsAdmission) {
  // The times become items as in WaitTimeToComboIndex. In the second case 5 minutes is item 1 of
  // the first combo, and 15 is item 4 of the second, whose list also has 0 minutes. In the third
  // case 20 is not offered and gives item 0, while 0 gives item 1.
  const WaitingRoomFlowCase kCases[] = {
      {1, 15, 0, true, 3, -1, false, true},
      {3, 5, 15, true, 1, 4, true, false},
      {4, 20, 0, true, 0, 1, true, false},
      {2, 10, 10, false, 2, -1, false, false},
  };
  for (const WaitingRoomFlowCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c);
    Load(Host()
             .Key("isSupportNewWaitingRoomJoinFlow", true)
             .Key("isEnableNewWaitingRoom", c.bOn)
             .Key("newWaitingRoomType", c.nType)
             .Key("wrEveryoneAdmitTime", c.nEveryone)
             .Key("wrExtManuAdmitTime", c.nOutside)
             .Key("wrExtManuDomainAdmitTime", c.nOutside == 15 ? 5 : 0)
             .WaitingRoomOption("wr-1", true));
    auto pWnd = NewWindow();
    Run(*pWnd, [&](CSession& s) {
      EXPECT_EQ(s.Query("combo_wr_auto_time").nSelected, c.nAutoItem);
      // Compared just where the case names an item; in the other two the combo is expected to be
      // hidden.
      if (c.nManualItem >= 0) {
        EXPECT_EQ(s.Query("combo_wr_manaul_time").nSelected, c.nManualItem);
      }
      EXPECT_EQ(pWnd->m_pComboWrManaulTime->IsVisible(), c.bManualCombo);
      EXPECT_EQ(pWnd->m_pRadiobtnWrAutoAdmit->IsSelected(), c.bAutoSelected);
      EXPECT_EQ(pWnd->m_pPanelWaitingroomSuboptions->IsVisible(), c.bOn);
      EXPECT_FALSE(pWnd->m_pLbWrEmbedded->IsVisible());
      EXPECT_EQ(s.Query("radiobtn_wr_manual_admit").strText,
                U8(LoadResStringEx(c.nType == 3   ? 5484
                                   : c.nType == 4 ? 5485
                                                  : 5483)));
      EXPECT_EQ(s.Query("combo_wr_user_options").vecItems, std::vector<std::string>{"label wr-1"});
    });
  }
}

// Reads the combo into the model and then shows the model in the combo, so that both directions of
// the conversion are held to the same table.
TEST_F(SettingWindow, JoinBeforeHostIsReadBackWithItsTime) {
  Load(Host().Bit("UserOption3Bit27"));
  auto pWnd = NewWindow();
  Run(*pWnd, [&](CSession& s) {
    (void)s;
    CDuiSettingWnd& w = *pWnd;
    ASSERT_GE(w.m_pComboJbhTime->GetCount(), 4);
    struct Case {
      int nItem, nMinutes;
    };
    for (const Case& c : {Case{0, 5}, Case{1, 10}, Case{2, 15}, Case{3, 0}, Case{-1, 0}}) {
      w.m_pComboJbhTime->SelectItem(c.nItem, false, false);
      w.m_pChkJoinBeforeHost->SetCheck(true, false);
      // A value that no item stands for, so the minutes found below must have been written by the
      // read.
      w.m_nJbhPriorTime = 99;
      w.ReadJoinBeforeHost();
      EXPECT_TRUE(w.m_bEnableJBH);
      EXPECT_EQ(w.m_nJbhPriorTime, c.nMinutes) << "item " << c.nItem;
      // Written and read again, the time selects its item.
      if (c.nItem >= 0) {
        // Moves the combo to a different item first. Otherwise the right item would still be
        // selected from before, even if the update did nothing.
        w.m_pComboJbhTime->SelectItem(c.nItem == 0 ? 1 : 0, false, false);
        w.UpdateDataToUI();
        EXPECT_EQ(w.m_pComboJbhTime->GetCurSel(), c.nItem);
      }
    }
    // The personal meeting has no time.
    w.m_bUsePMI = true;
    // Item 1 stands for 10 minutes, so the 0 expected here comes from the personal meeting and not
    // from the selection.
    w.m_pComboJbhTime->SelectItem(1, false, false);
    w.ReadJoinBeforeHost();
    EXPECT_EQ(w.m_nJbhPriorTime, 0);
  });
}

// ---- The personal meeting ID row ----

struct PmiRowCase {
  const char* szName;
  bool bDisabled;     // the account does not allow the personal id
  bool bClosed;       // the user closed the warning before
  const char* szKey;  // an existing meeting
  bool bUsedPmi;      // the meeting's setting said that it used the personal id
  bool bRow;
  UINT nWarning;  // 0: none
};
std::ostream& operator<<(std::ostream& os, const PmiRowCase& c) {
  return os << c.szName;
}

TEST_F(SettingWindow, ThePersonalMeetingIdRowAndItsWarning) {
  // A new meeting on an account that does not allow the personal number gets warning 5280, until
  // the user closes it. An existing meeting gets 5282 if it used that number and no warning if it
  // did not.
  const PmiRowCase kCases[] = {
      {"allowed", false, false, "", false, true, 0},
      {"not allowed", true, false, "", false, false, 5280},
      {"not allowed, warning closed", true, true, "", false, false, 0},
      {"existing meeting that used it", true, false, "1112223334", true, false, 5282},
      {"existing meeting that did not", true, false, "1112223334", false, false, 0},
  };
  for (const PmiRowCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c);
    // The mark that the warning was closed stays in the registry from one case to the next, so
    // each case writes its own value; otherwise the closed case would silence those after it.
    ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"warning_5280", c.bClosed ? 1 : 0));
    Load(Host().Bit("UserOption3Bit39", c.bDisabled));
    auto pWnd = NewWindow(Wd(c.szKey));
    Run(*pWnd, [&](CSession& s) {
      (void)s;
      CDuiSettingWnd& w = *pWnd;
      // Set after the window was built, so the row is worked out again by the direct call below.
      w.m_bUsePMILockedValue = c.bUsedPmi;
      w.UpdatePersonalMeetingIdRow();
      EXPECT_EQ(w.m_pPanelMeetingid->IsVisible(), c.bRow);
      EXPECT_EQ(w.m_pPanelDisablepmiWarning->IsVisible(), c.nWarning != 0);
      // When the row is hidden, the other choice has to be selected; otherwise the hidden personal
      // number could stay in force without the user seeing it.
      if (!c.bRow) {
        EXPECT_TRUE(w.m_pNewMeetingid->IsSelected());
      }
      if (c.nWarning != 0) {
        EXPECT_EQ(U8(W(w.m_pLbDisablepmiWarning->GetText().GetData())),
                  U8(LoadResStringEx(c.nWarning)));
        // Only the new meeting's warning can be closed; whole lines of 17 (one or two inside
        // the note's inset, beside the options' bar) and 16 of padding.
        EXPECT_EQ(w.m_pIconDisablepmiWarningClose->IsVisible(), c.nWarning == 5280);
        const int nLabel = w.m_pLbDisablepmiWarning->GetFixedHeight();
        // One or two lines, which makes the panel 33 or 50 high.
        EXPECT_TRUE(nLabel == 17 || nLabel == 34) << nLabel;
        EXPECT_EQ(w.m_pPanelDisablepmiWarning->GetFixedHeight(), nLabel + 16);
      }
    });
  }
}

}  // namespace
}  // namespace settingtest
