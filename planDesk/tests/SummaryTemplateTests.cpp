// The meeting-summary template row: the answer of the template-list request, the combo, the
// row's visibility, the icon cache helpers and the icon downloads from a local HTTPS server.
#include <dui/Automation.h>
#include <dui/Container.h>
#include <dui/Controls.h>
#include <dui/DialogBuilder.h>
#include <dui/PaintManager.h>
#include <win/gdi.h>
#include <win/message.h>
#include <win/window.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ReferenceText.h"
#include "SettingTestSupport.h"
#include "common/WLog.h"
#include "jvxtest/Layout.h"
#include "jvxtest/LocalHttpsServer.h"
#include "jvxtest/TestCa.h"
#include "jvxtest/Wait.h"
#include "settings/SummaryTemplateComboItem.h"

namespace {

using settingtest::U8;
using settingtest::Wd;
typedef Jvx::CStringT<char16_t> W;

// The local server is started for this one host name. The icon URLs in the cases below spell the
// name out again, so changing it here means changing them too.
constexpr const char* kIconHost = "icons.tovicdn.com";

// The capture function and TemplateLogged share this one vector. It outlives each case, so SetUp
// empties it; otherwise a line logged by an earlier case could satisfy a later one.
std::vector<std::u16string>& TemplateLogLines() {
  static std::vector<std::u16string> lines;
  return lines;
}

void CaptureTemplateLogLine(const std::u16string& line) {
  TemplateLogLines().push_back(line);
}

// Looks for a part of a line, not a whole one, in what was logged since SetUp. A number at the end
// of the wanted text is therefore loose: "count=1" would also be found in "count=12".
bool TemplateLogged(const std::string& text) {
  const std::u16string wanted = Wd(text).c_str();
  for (const auto& line : TemplateLogLines()) {
    if (line.find(wanted) != std::u16string::npos) {
      return true;
    }
  }
  return false;
}

std::string ReadCachedFile(const std::filesystem::path& p) {
  // Binary mode keeps the line-ending bytes of the PNG signature as they are on disk. A file that
  // cannot be opened reads as an empty string, so callers check separately that it exists.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PNG-like body of n bytes (the cache only stores bytes).
std::string TemplateIconBytes(size_t n, char fill = 'p') {
  // The string gets its full length first and its head is then overwritten in place, so the size
  // stays exactly n, which the size-limit cases depend on. With n = 3 only the first three
  // signature bytes are written.
  std::string s(n, fill);
  const char sig[] = "\x89PNG\r\n\x1a\n";
  s.replace(0, std::min<size_t>(8, n), sig, std::min<size_t>(8, n));
  return s;
}

// The control names are the contract with the window: SetUp asserts that binding found the combo
// and the row, and the visibility cases look up the encryption option by its name.
const char16_t* const kRowLayout =
    u"<VerticalLayout>"
    u"<Option name=\"end_to_end_encryption\" visible=\"false\"/>"
    u"<VerticalLayout name=\"vl_meeting_summary_template\">"
    u"<Label name=\"lb_meeting_summary_template\"/>"
    u"<Combo name=\"combo_meeting_summary_template\" bordersize=\"1\" bordercolor=\"#FFCCCCCC\"/>"
    u"<Button name=\"btn_change_default_summary_template\"/>"
    u"</VerticalLayout>"
    u"</VerticalLayout>";

// Holds a settings window object that has no native window yet, and a row built in a paint manager
// of the fixture's own. Cases feed JSON through Answer and read the window's members and the
// combo; those that need a handle call Create themselves.
class TemplateRowTest : public settingtest::SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    TemplateLogLines().clear();
    // Set before the window object is made, so lines logged during its construction are captured
    // too.
    SetConsoleLineObserverForTesting(CaptureTemplateLogLine);
    m_wnd = NewWindow(u"123");
    DuiLib::CDialogBuilder builder;
    m_pRoot = builder.Create(kRowLayout, static_cast<LPCTSTR>(nullptr), nullptr, &m_pm);
    ASSERT_NE(m_pRoot, nullptr);
    // The tree has to be attached before the binding below, which looks the controls up through
    // this paint manager.
    m_pm.AttachDialog(m_pRoot);
    m_wnd->BindSummaryTemplateControls(&m_pm);
    ASSERT_NE(m_wnd->m_pComboSummaryTemplate, nullptr);
    ASSERT_NE(m_wnd->m_pVlSummaryTemplate, nullptr);
    // Both support flags are on by default here, so a row that ends up hidden is hidden by what
    // the case itself changed.
    m_wnd->m_bMeetingSummaryTemplateSupported = true;
    m_wnd->m_bAutoMeetingSummarySupported = true;
  }
  void TearDown() override {
    // The window is missing when SetUp stopped before making it, and TearDown still runs then.
    if (m_wnd) {
      // Raising the batch number makes a running download stale, so it can stop early. The wait
      // then ensures that no icon thread is still at work when the log observer and the window go
      // away.
      m_wnd->RaiseIconBatch();
      EXPECT_TRUE(m_wnd->IconDownloader()->WaitIdle(std::chrono::minutes(1)));
    }
    SetConsoleLineObserverForTesting(nullptr);
    // Released here, while m_pm and its controls still exist, because the window holds plain
    // pointers to them.
    m_wnd.reset();
    SettingTest::TearDown();
  }
  // Action 16 is the one the window takes as the template list's answer; the converted text lives
  // until the call returns.
  void Answer(const std::string& json) { m_wnd->ToviFeedback(16, Wd(json).c_str()); }
  DuiLib::CComboUI* Combo() const { return m_wnd->m_pComboSummaryTemplate; }
  std::string ItemText(int i) const { return U8(W(Combo()->GetItemAt(i)->GetText().GetData())); }

  std::unique_ptr<CDuiSettingWnd> m_wnd;
  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CControlUI* m_pRoot = nullptr;
};

// ---- Answers ----

struct SAnswerCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::string json;
  std::string profileDefault;  // m_strProfileDefaultTemplateId before the answer
  std::string savedId;         // m_strMeetingSummaryTemplateId before the answer
  bool loaded;
  // Checked against both the model's list and the combo. The two agree here because no case sets a
  // fallback name, which would put one item in the combo while the list stays empty.
  int items;
  // Index in the combo, or -1 when nothing is selected.
  int selected;
  // May differ from savedId: a match takes over the list's spelling ("B" becomes "b"), while an id
  // that is not in the list is kept as it was.
  std::string selectedId;  // the model's id afterwards
  std::string log;         // a line the answer logs ("" for none to check)
};
// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SAnswerCase& c) {
  return os << c.name;
}

std::string ManyTemplates(int n) {
  Json::Value root(Json::objectValue);
  root["status"] = true;
  for (int i = 0; i < n; ++i) {
    Json::Value t(Json::objectValue);
    t["id"] = "t" + std::to_string(i);
    t["name"] = "Template " + std::to_string(i);
    // The first append turns the null member into an array. With n = 0 the answer would have no
    // "templates" member at all, which is not the same as an empty list.
    root["templates"].append(t);
  }
  return Json::FastWriter().write(root);
}

// The two ids lie on either side of the length limit: 129 characters are refused, 128 are
// accepted. They must stay above the table, whose initializer reads them.
const std::string kId129(129, 'x');
const std::string kId128(128, 'y');

// The rows fix the order of choice: the saved id, then the profile's default, then
// defaultTemplateId, then the second key if the first is empty. Ids match without regard to case:
// with "defaultTemplateId":"B" the entry "b" at index 1 is selected. In BadIdsAreSkipped five of
// the six entries are dropped and the 128-character id remains.
const SAnswerCase kTemplateAnswers[] = {
    {"SeventyGiveSixtyFour", ManyTemplates(70), "", "", true, 64, -1, "",
     "[ToviFeedback] template list truncated from 70 to 64"},
    {"BadIdsAreSkipped",
     R"({"status":true,"templates":[{"id":")" + kId129 +
         R"("},{"id":5},{"name":"n"},"s",)"
         R"({"id":""},{"id":")" +
         kId128 + R"(","name":"Long"}]})",
     "", "", true, 1, -1, "", "template list loaded count=1"},
    {"EmptyNameShowsTheId", R"({"status":true,"templates":[{"id":"abc","name":""}]})", "", "", true,
     1, -1, "", ""},
    {"MissingStatusIsFalse", R"({"templates":[{"id":"a","name":"A"}]})", "", "", false, 0, -1, "",
     "[ToviFeedback] Meeting summary template list empty or status=false"},
    {"ListDefaultWhenProfileHasNone",
     R"({"status":true,"templates":[{"id":"a","name":"A"},{"id":"b","name":"B"}],)"
     R"("defaultTemplateId":"B","defaultMeetingSummaryTemplateId":"a"})",
     "", "", true, 2, 1, "b", "[ToviFeedback] list defaultTemplateId=B"},
    {"SecondKeyWhenFirstIsEmpty",
     R"({"status":true,"templates":[{"id":"a","name":"A"},{"id":"b","name":"B"}],)"
     R"("defaultTemplateId":"","defaultMeetingSummaryTemplateId":"a"})",
     "", "", true, 2, 0, "a", ""},
    {"ProfileDefaultWins",
     R"({"status":true,"templates":[{"id":"a","name":"A"},{"id":"b","name":"B"}],)"
     R"("defaultTemplateId":"a"})",
     "b", "", true, 2, 1, "b", ""},
    {"SavedIdWinsOverDefault",
     R"({"status":true,"templates":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})", "a", "B", true,
     2, 1, "b", "selectedIndex=1"},
    {"SavedIdGoneNothingSelected",
     R"({"status":true,"templates":[{"id":"a","name":"A","isDefault":true},{"id":"b"}]})", "",
     "gone", true, 2, -1, "gone", "no match for defaultId= savedId=gone listCount=2"},
    {"NoListEmptyNamesEmptyCombo", R"({"status":false})", "", "", false, 0, -1, "", ""},
    {"WronglyTypedMembers",
     R"({"status":true,"httpCode":"x","errorCode":[1],"templates":[{"id":"a","name":5,)"
     R"("description":{},"iconUrl":7,"isDefault":"yes"}],"defaultTemplateId":3})",
     "", "", true, 1, -1, "", ""},
    {"TemplatesNotAnArray", R"({"status":true,"templates":{"id":"a"}})", "", "", false, 0, -1, "",
     ""},
    {"RootIsAnArray", R"([1,2,3])", "", "", false, 0, -1, "", ""},
    {"UnexpectedCodesAreOnlyLogged",
     R"({"status":true,"httpCode":500,"errorCode":77,"templates":[{"id":"a"}]})", "", "", true, 1,
     -1, "", "[ToviFeedback] [TROUBLESHOOT] unknown errorCode=77"},
};

class TemplateAnswerTest : public TemplateRowTest,
                           public ::testing::WithParamInterface<SAnswerCase> {};

TEST_P(TemplateAnswerTest, FillsTheListAndTheCombo) {
  const SAnswerCase& c = GetParam();
  // The earlier state must be in place before the answer comes, since the choice of the selected
  // item is made while the answer is handled.
  m_wnd->m_strProfileDefaultTemplateId = Wd(c.profileDefault);
  m_wnd->m_strMeetingSummaryTemplateId = Wd(c.savedId);
  // Set as if a request were under way, so the check after the answer proves that it is cleared,
  // for refused answers as well as good ones.
  m_wnd->m_bSummaryTemplatesRequested = true;
  Answer(c.json);
  EXPECT_FALSE(m_wnd->m_bSummaryTemplatesRequested);
  EXPECT_EQ(m_wnd->m_bSummaryTemplatesLoaded, c.loaded);
  EXPECT_EQ(static_cast<int>(m_wnd->m_vecSummaryTemplates.size()), c.items);
  EXPECT_EQ(Combo()->GetCount(), c.items);
  EXPECT_EQ(Combo()->GetCurSel(), c.selected);
  EXPECT_EQ(U8(m_wnd->m_strMeetingSummaryTemplateId), c.selectedId);
  if (!c.log.empty()) {
    EXPECT_TRUE(TemplateLogged(c.log)) << c.log;
  }
}

// The generator puts the case's name in place of its index, so a failure reads as
// ".../ProfileDefaultWins" and keeps that name when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Answers,
                         TemplateAnswerTest,
                         ::testing::ValuesIn(kTemplateAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateRowTest, ItemsShowNameOrIdWithTheirDescription) {
  Answer(R"({"status":true,"templates":[{"id":"abc","name":""},)"
         R"({"id":"d","name":"Daily","description":"Short notes"}]})");
  ASSERT_EQ(Combo()->GetCount(), 2);
  EXPECT_EQ(ItemText(0), "abc");
  EXPECT_EQ(ItemText(1), "Daily");
  // The tooltip joins name and description with a line break.
  EXPECT_EQ(U8(W(Combo()->GetItemAt(1)->GetToolTip().GetData())), "Daily\r\nShort notes");
  // The tag is the item's place in the list: the second item carries 1.
  EXPECT_EQ(Combo()->GetItemAt(1)->GetTag(), 1u);
  EXPECT_EQ(Combo()->GetItemAt(0)->GetFixedHeight(), 44);
}

TEST_F(TemplateRowTest, AnUnparsableOrNullAnswerChangesNothing) {
  // A good answer goes first so that there is a loaded list which the bad ones could damage.
  Answer(R"({"status":true,"templates":[{"id":"a","name":"A"}]})");
  // If this number stays the same, the refused answers have started no new round of icon
  // downloads.
  const uint32_t batch = m_wnd->m_nIconBatchId;
  Answer("{not json");
  EXPECT_TRUE(TemplateLogged("[ToviFeedback] Failed to parse meeting summary template list JSON"));
  m_wnd->ToviFeedback(16, nullptr);
  EXPECT_TRUE(TemplateLogged("[ToviFeedback] Meeting summary template list params is NULL"));
  m_wnd->ToviFeedback(6, u"{}");  // another action is not this window's answer
  EXPECT_TRUE(m_wnd->m_bSummaryTemplatesLoaded);
  EXPECT_EQ(m_wnd->m_vecSummaryTemplates.size(), 1u);
  EXPECT_EQ(m_wnd->m_nIconBatchId, batch);
}

TEST_F(TemplateRowTest, WithoutAListTheSavedOrDefaultNameIsShown) {
  // With no list the combo gets a single, selected item made from a stored name. The saved name
  // goes before the default one, which is why the second half leaves the default set.
  m_wnd->m_strDefaultTemplateName = u"Default one";
  Answer(R"({"status":false})");
  ASSERT_EQ(Combo()->GetCount(), 1);
  EXPECT_EQ(ItemText(0), "Default one");
  EXPECT_EQ(Combo()->GetCurSel(), 0);
  m_wnd->m_strMeetingSummaryTemplateName = u"Saved one";
  // Assigning the member alone does not touch the combo; it has to be filled again to show the new
  // name.
  m_wnd->PopulateMeetingSummaryTemplateCombo();
  EXPECT_EQ(ItemText(0), "Saved one");
}

TEST_F(TemplateRowTest, ChoosingAnItemTakesItsIdAndName) {
  Answer(R"({"status":true,"templates":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})");
  // The selection is made without a notification, so the handler has to be called by hand on the
  // next line.
  Combo()->SelectItemWithoutNotify(1);
  m_wnd->OnMeetingSummaryTemplateChosen();
  EXPECT_EQ(U8(m_wnd->m_strMeetingSummaryTemplateId), "b");
  EXPECT_EQ(U8(m_wnd->m_strMeetingSummaryTemplateName), "B");
}

// ---- Visibility ----

struct SVisibilityCase {
  const char* name;
  bool e2ee;
  bool locked;
  bool otherHost;
  bool occurrence;
  bool rowShown;
  bool buttonShown;
  // State of the combo; compared only when the row is shown, so its value in a hidden case has no
  // effect.
  bool enabled;
};
std::ostream& operator<<(std::ostream& os, const SVisibilityCase& c) {
  return os << c.name;
}

// Each condition acts on its own part of the row. Encryption hides it whole, a lock hides the
// button and disables the combo, another host hides just the button, and an occurrence disables
// just the combo.
const SVisibilityCase kTemplateRowVisibility[] = {
    {"Shown", false, false, false, false, true, true, true},
    {"EndToEndHides", true, false, false, false, false, false, false},
    {"LockedKeepsRowHidesButton", false, true, false, false, true, false, false},
    {"OtherUserHidesButton", false, false, true, false, true, false, true},
    {"OccurrenceDisables", false, false, false, true, true, true, false},
};

class TemplateVisibilityTest : public TemplateRowTest,
                               public ::testing::WithParamInterface<SVisibilityCase> {};

TEST_P(TemplateVisibilityTest, RowButtonAndEnableState) {
  const SVisibilityCase& c = GetParam();
  // The cast relies on the layout declaring this control as an Option.
  static_cast<DuiLib::COptionUI*>(m_pm.FindControl(u"end_to_end_encryption"))->Selected(c.e2ee);
  m_wnd->m_bMeetingSummaryTemplateLocked = c.locked;
  m_wnd->m_bOccurrence = c.occurrence;
  if (c.otherHost) {
    m_wnd->m_hostInfo.hostId = u"boss";
  }
  // The members above were written directly, so nothing in the row has reacted to them until this
  // call.
  m_wnd->UpdateMeetingSummaryTemplateVisibility();
  EXPECT_EQ(m_wnd->m_pVlSummaryTemplate->IsVisible(), c.rowShown);
  EXPECT_EQ(Combo()->IsVisible(), c.rowShown);
  EXPECT_EQ(m_wnd->m_pBtnChangeDefaultSummaryTemplate->IsVisible(), c.buttonShown);
  if (c.rowShown) {
    EXPECT_EQ(Combo()->IsEnabled(), c.enabled);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules,
                         TemplateVisibilityTest,
                         ::testing::ValuesIn(kTemplateRowVisibility),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Helpers ----

TEST(TemplateUrlTest, HttpsHostRules) {
  struct SCase {
    std::u16string url;
    bool ok;
    const char16_t* host;
  };
  // The address is well formed and names the accepted host; with 26 + 2048 = 2074 characters it
  // can fail only for its length.
  const std::u16string longUrl = u"https://icons.tovicdn.com/" + std::u16string(2048, u'a');
  // A port is accepted only when it is 443 or left out together with its colon; "host:" with
  // nothing behind it is refused. User names, an empty host and a bracketed IPv6 address are
  // refused as well.
  const SCase cases[] = {
      {u"https://icons.tovicdn.com/a.png", true, u"icons.tovicdn.com"},
      {u"HTTPS://icons.tovicdn.com:443/a.png", true, u"icons.tovicdn.com"},
      {u"https://icons.tovicdn.com", true, u"icons.tovicdn.com"},
      {u"https://icons.tovicdn.com:8443/a.png", false, u""},
      {u"https://icons.tovicdn.com:/a.png", false, u""},
      {u"http://icons.tovicdn.com/a.png", false, u""},
      {u"https://user@icons.tovicdn.com/a.png", false, u""},
      {u"https://user:pw@icons.tovicdn.com/a.png", false, u""},
      {u"https:///a.png", false, u""},
      {u"https://[::1]/a.png", false, u""},
      {u"https://:443/a.png", false, u""},
      {longUrl, false, u""},
  };
  for (const auto& c : cases) {
    // Starts with a leftover value so that a refused URL is seen to clear the host, not merely to
    // leave it alone.
    W host = u"stale";
    EXPECT_EQ(GetHttpsUrlHost(W(c.url.c_str()), host), c.ok) << U8(W(c.url.c_str()));
    EXPECT_EQ(host, W(c.host));
  }
  // This check adds the host to the rules above: the example.com address has a valid form and is
  // still refused.
  EXPECT_TRUE(IsAllowedTemplateUrl(u"https://icons.tovicdn.com/a.png"));
  EXPECT_FALSE(IsAllowedTemplateUrl(u"https://icons.example.com/a.png"));
  EXPECT_FALSE(IsAllowedTemplateUrl(u"https://icons.tovicdn.com:8443/a.png"));
}

TEST(TemplateUrlTest, IconExtensions) {
  // The query is cut off before the extension is looked for, so "icon.webp?x=1.gif" gives ".webp".
  // A dot in a folder name does not count, a known extension keeps its letter case, and an unknown
  // or absent one becomes ".png".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"https://h/a/icon.PNG?size=2", u".PNG"},
      {u"https://h/a.b/icon", u".png"},
      {u"https://h/a/icon.bmp", u".png"},
      {u"https://h/a/icon.jpeg", u".jpeg"},
      {u"https://h/a/icon.Svg", u".Svg"},
      {u"https://h/a/icon.webp?x=1.gif", u".webp"},
      {u"https://h/a/icon", u".png"},
      {u"https://h/a/icon.gif", u".gif"},
  };
  for (const auto& [url, ext] : cases) {
    EXPECT_EQ(GetTemplateIconExtension(url), W(ext)) << U8(W(url));
  }
}

TEST(TemplateUrlTest, FileNames) {
  // Characters outside ASCII letters, digits, "-" and "_" are replaced one for one, so an accented
  // letter gives a single "_". An empty id gets a fixed name, and 100 characters are cut to 80.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a/b c", u"a_b_c"},       {u"%%%", u"___"},
      {u"", u"template"},         {u"Ok-id_9", u"Ok-id_9"},
      {u"\u00e9t\u00e9", u"_t_"}, {std::u16string(100, u'z'), std::u16string(80, u'z')},
  };
  for (const auto& [id, name] : cases) {
    EXPECT_EQ(MakeTemplateFileName(id.c_str()), W(name.c_str()));
  }
  // An empty id has no cache path, although MakeTemplateFileName alone would give it a name. A
  // refused URL has none either.
  EXPECT_TRUE(GetTemplateIconCachePath(u"", u"https://icons.tovicdn.com/a.png").IsEmpty());
  EXPECT_TRUE(GetTemplateIconCachePath(u"a", u"https://icons.tovicdn.com:8443/a.png").IsEmpty());
  const W folder = GetTemplateIconCacheFolder();
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_EQ(GetTemplateIconCachePath(u"a b", u"https://icons.tovicdn.com/x.gif"),
            folder + u"a_b.gif");
}

// ---- Downloads ----

class TemplateDownloadTest : public TemplateRowTest {
 protected:
  void SetUp() override {
    // The base goes first: it makes the window and the log capture that the download cases use.
    TemplateRowTest::SetUp();
    m_ca = std::make_unique<jvxtest::CTestCa>(jvxtest::CTestCa::Create());
    m_server =
        std::make_unique<jvxtest::CLocalHttpsServer>(*m_ca, std::vector<std::string>{kIconHost});
    m_folder = GetTemplateIconCacheFolder();
    ASSERT_FALSE(m_folder.IsEmpty());
    // The folder must exist before a case counts its entries, as the directory iterator throws on
    // a missing one.
    ASSERT_TRUE(CreateFolderPath(m_folder));
  }
  void TearDown() override {
    // The base waits for the icon threads, so the server is stopped only after the last download
    // has ended.
    TemplateRowTest::TearDown();
    m_server.reset();
  }
  // Folder and name are joined without a separator, so the folder's text has to end with one.
  W CachePath(const char* name) const { return m_folder + Wd(name); }
  // Turns backslashes into slashes, because std::filesystem takes a backslash for an ordinary
  // character on platforms other than Windows.
  static std::filesystem::path Native(const W& path) {
    std::string s = U8(path);
    for (auto& ch : s) {
      if (ch == '\\') {
        ch = '/';
      }
    }
    return s;
  }
  // Files under the cache folder, staging folders included.
  size_t EntriesInCache() const {
    size_t n = 0;
    // Folders count as entries too, so a forgotten staging folder holding one partial file would
    // add two.
    for (auto it = std::filesystem::recursive_directory_iterator(Native(m_folder));
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      ++n;
    }
    return n;
  }

  std::unique_ptr<jvxtest::CTestCa> m_ca;
  std::unique_ptr<jvxtest::CLocalHttpsServer> m_server;
  W m_folder;
};

// The route is made by the case that serves it: the icons are large, and every start of the
// program registers every case.
struct SDownloadCase {
  const char* name;
  // A plain function pointer, which the lambdas in the table can convert to because they capture
  // nothing.
  jvxtest::CLocalHttpsServer::SRoute (*pfnRoute)();
  bool ok;
};
std::ostream& operator<<(std::ostream& os, const SDownloadCase& c) {
  return os << c.name;
}

using Mode = jvxtest::CLocalHttpsServer::EBodyMode;

jvxtest::CLocalHttpsServer::SRoute IconRoute(int status,
                                             std::string body,
                                             Mode mode = Mode::Normal,
                                             uint64_t announced = 0) {
  jvxtest::CLocalHttpsServer::SRoute r{status, {}, std::move(body), mode, announced};
  // The target is on the accepted host, so a refusal comes from the redirect itself and not from
  // where it leads.
  if (status == 302) {
    r.headers.push_back({"Location", "https://icons.tovicdn.com/ok.png"});
  }
  return r;
}

// The cases pass a limit of 0x40000 = 262144 bytes. Exactly that many are accepted; one more is
// refused, whether the length is announced or found out while reading. In the last row 262145
// bytes are sent but 1000 announced: the download ends after 1000 and succeeds.
const SDownloadCase kIconDownloads[] = {
    {"Good", [] { return IconRoute(200, TemplateIconBytes(3000)); }, true},
    {"AtTheLimit", [] { return IconRoute(200, TemplateIconBytes(0x40000)); }, true},
    {"NoLengthWithinTheLimit",
     [] { return IconRoute(200, TemplateIconBytes(5000), Mode::NoContentLength); }, true},
    {"SlowBody", [] { return IconRoute(200, TemplateIconBytes(20000), Mode::Slow); }, true},
    {"Redirect", [] { return IconRoute(302, ""); }, false},
    {"ErrorStatus", [] { return IconRoute(404, "missing"); }, false},
    {"LengthZero", [] { return IconRoute(200, ""); }, false},
    {"LengthOverTheLimit", [] { return IconRoute(200, TemplateIconBytes(0x40001)); }, false},
    {"BodyBeyondTheLimit",
     [] { return IconRoute(200, TemplateIconBytes(0x40001), Mode::NoContentLength); }, false},
    {"CutMidBody", [] { return IconRoute(200, TemplateIconBytes(100000), Mode::CutMidBody); },
     false},
    {"AnnouncedLessThanSent",
     [] { return IconRoute(200, TemplateIconBytes(0x40001), Mode::LongerThanLength, 1000); }, true},
};

class TemplateDownloadCaseTest : public TemplateDownloadTest,
                                 public ::testing::WithParamInterface<SDownloadCase> {};

TEST_P(TemplateDownloadCaseTest, LeavesAWholeFileOrNone) {
  const SDownloadCase& c = GetParam();
  // Made once and kept, since its body is compared with the file further down.
  const jvxtest::CLocalHttpsServer::SRoute route = c.pfnRoute();
  m_server->SetRoute("/icon.png", route);
  const W path = CachePath("t1.png");
  EXPECT_EQ(DownloadFileToPath(u"https://icons.tovicdn.com/icon.png", path, 0x40000), c.ok);
  EXPECT_EQ(IsExistingFile(path), c.ok);
  if (c.ok) {
    const std::string& body = route.strBody;
    // Where the server sends more than it announces, only the announced part belongs to the file:
    // the first 1000 bytes in that row.
    const size_t expected =
        route.mode == Mode::LongerThanLength ? route.nAnnouncedLength : body.size();
    EXPECT_EQ(ReadCachedFile(Native(path)), body.substr(0, expected));
  }
  // Nothing else is left behind: no staging folder, no partial file.
  EXPECT_EQ(EntriesInCache(), c.ok ? 1u : 0u);
  const auto requests = m_server->Requests();
  // One request in each case means that a redirect is not followed and a failure is not retried.
  // It is an ASSERT because the next line reads the first element.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].strUserAgent, "CalBridge");
}

INSTANTIATE_TEST_SUITE_P(Answers,
                         TemplateDownloadCaseTest,
                         ::testing::ValuesIn(kIconDownloads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateDownloadTest, AnUntrustedCertificateLeavesNoFile) {
  auto stranger = jvxtest::CTestCa::CreateUntrusted();
  // The first server is stopped before its replacement starts, so two never serve the same host at
  // once.
  m_server.reset();
  m_server = std::make_unique<jvxtest::CLocalHttpsServer>(stranger.IssueServer({kIconHost}),
                                                          std::vector<std::string>{kIconHost});
  m_server->SetRoute("/icon.png", IconRoute(200, TemplateIconBytes(100)));
  const W path = CachePath("t1.png");
  EXPECT_FALSE(DownloadFileToPath(u"https://icons.tovicdn.com/icon.png", path, 0x40000));
  EXPECT_FALSE(IsExistingFile(path));
  // The handshake fails before any HTTP request is sent, so the server has nothing on record.
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(TemplateDownloadTest, HostsOutsideTheTableOrTheServiceAreNeverConnected) {
  m_server->SetRoute("/icon.png", IconRoute(200, TemplateIconBytes(100)));
  // The last URL names the host that is served here, so it is its scheme that gets it refused.
  for (const char16_t* url :
       {u"https://cdn.tovi.com/icon.png", u"https://icons.example.test/icon.png",
        u"https://127.0.0.1/icon.png", u"http://icons.tovicdn.com/icon.png"}) {
    EXPECT_FALSE(DownloadFileToPath(url, CachePath("t1.png"), 0x40000)) << U8(W(url));
  }
  EXPECT_TRUE(m_server->Requests().empty());
  EXPECT_EQ(EntriesInCache(), 0u);
}

TEST_F(TemplateDownloadTest, AFileAlreadyThereIsNeverReplaced) {
  // The body is filled with another letter and has another length than the old file, so a
  // replacement could not go unnoticed.
  m_server->SetRoute("/icon.png", IconRoute(200, TemplateIconBytes(100, 'n')));
  const W path = CachePath("t1.png");
  {
    // The inner block closes the stream, so the old content is on disk before the download looks
    // for it.
    std::ofstream out(Native(path), std::ios::binary);
    out << "old and complete";
  }
  // A file that is already there counts as success, even though nothing new is stored.
  EXPECT_TRUE(DownloadFileToPath(u"https://icons.tovicdn.com/icon.png", path, 0x40000));
  EXPECT_EQ(ReadCachedFile(Native(path)), "old and complete");
  EXPECT_EQ(EntriesInCache(), 1u);
}

TEST_F(TemplateDownloadTest, NoPartialFileIsEverVisibleUnderTheCacheName) {
  // Large enough to take a while in slow mode, yet below the limit of 262144 bytes.
  const std::string body = TemplateIconBytes(200000);
  m_server->SetRoute("/slow.png", IconRoute(200, body, Mode::Slow));
  const W path = CachePath("t1.png");
  const std::filesystem::path native = Native(path);
  std::atomic<bool> done{false};
  // Needs no atomic: the watcher alone writes it, and it is read after the join.
  bool sawPartial = false;
  std::thread watcher([&] {
    while (!done.load()) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(native, ec);
      // An error means that the file does not exist yet, which is fine. Once it can be seen, a
      // size other than the full one is a partial file.
      if (!ec && size != body.size()) {
        sawPartial = true;
      }
      std::this_thread::yield();
    }
  });
  const bool ok = DownloadFileToPath(u"https://icons.tovicdn.com/slow.png", path, 0x40000);
  // The watcher loops until this is set. No ASSERT may stand between its start and the join,
  // because leaving the function with a joinable thread ends the program.
  done = true;
  watcher.join();
  EXPECT_TRUE(ok);
  EXPECT_FALSE(sawPartial);
  EXPECT_EQ(ReadCachedFile(native).size(), body.size());
}

// ---- Batches through the window ----

std::string TwoIconTemplates() {
  // The second URL has a query, which must not end up in the cached name "two.svg". The third is
  // on a host that is not accepted, so its template is listed without an icon.
  return R"({"status":true,"templates":[)"
         R"({"id":"one","name":"One","iconUrl":"https://icons.tovicdn.com/one.png"},)"
         R"({"id":"two","name":"Two","iconUrl":"https://icons.tovicdn.com/two.svg?v=2"},)"
         R"({"id":"far","name":"Far","iconUrl":"https://icons.example.com/far.png"}]})";
}

TEST_F(TemplateDownloadTest, AnAnswerDownloadsTheIconsAndTheComboShowsThem) {
  m_server->SetRoute("/one.png", IconRoute(200, TemplateIconBytes(500)));
  m_server->SetRoute("/two.svg", IconRoute(200, "<svg/>"));
  Answer(TwoIconTemplates());
  // The downloads run on their own thread, so the files can be checked only after this wait.
  ASSERT_TRUE(m_wnd->IconDownloader()->WaitIdle(std::chrono::minutes(1)));
  EXPECT_TRUE(IsExistingFile(CachePath("one.png")));
  EXPECT_TRUE(IsExistingFile(CachePath("two.svg")));
  EXPECT_FALSE(IsExistingFile(CachePath("far.png")));
  EXPECT_EQ(m_server->Requests().size(), 2u);  // the host outside the service is not asked
  // Called by hand because the window has no handle yet to which the thread could post its
  // message.
  m_wnd->OnTemplateIconsDownloaded();
  ASSERT_EQ(Combo()->GetCount(), 3);
  EXPECT_EQ(U8(m_wnd->m_vecSummaryTemplates[0].localIconPath), U8(CachePath("one.png")));
  EXPECT_EQ(U8(m_wnd->m_vecSummaryTemplates[1].localIconPath), U8(CachePath("two.svg")));
  EXPECT_TRUE(m_wnd->m_vecSummaryTemplates[2].localIconPath.IsEmpty());

  // The row with its icons, for a person to look at.
  HWND hWnd = m_wnd->Create(nullptr, u"settings", WS_POPUP | WS_VISIBLE, 0, 0, 0, 420, 240);
  ASSERT_NE(hWnd, nullptr);
  // The paint manager was used without a window until now; the tree is attached again once it has
  // the handle, and then given its size.
  m_pm.Init(hWnd);
  m_pm.AttachDialog(m_pRoot);
  m_pRoot->SetPos(RECT{0, 0, 420, 240});
  m_wnd->m_pLbSummaryTemplate->SetText(u"Summary template");
  m_wnd->m_pBtnChangeDefaultSummaryTemplate->SetText(u"Change default template");
  Combo()->ChooseItem(0);
  EXPECT_TRUE(DuiLib::Automation::SavePicture(hWnd, "settings-templates"));
  EXPECT_LAYOUT(hWnd);
  EXPECT_TRUE(std::filesystem::exists(prefix() / "run/pictures/settings-templates.svg"));
  const std::string svg = ReadCachedFile(prefix() / "run/pictures/settings-templates.svg");
  EXPECT_NE(svg.find("combo_meeting_summary_template"), std::string::npos);
  EXPECT_NE(svg.find("Summary template"), std::string::npos);
  DestroyWindow(hWnd);

  // A second answer finds the files in the cache: no new download.
  Answer(TwoIconTemplates());
  // Checked before the wait: the path is filled in while the answer is handled, because the file
  // is already in the cache.
  EXPECT_FALSE(m_wnd->m_vecSummaryTemplates[0].localIconPath.IsEmpty());
  ASSERT_TRUE(m_wnd->IconDownloader()->WaitIdle(std::chrono::minutes(1)));
  EXPECT_EQ(m_server->Requests().size(), 2u);
}

TEST_F(TemplateDownloadTest, TheThreadPostsItsBatchToTheWindow) {
  m_server->SetRoute("/one.png", IconRoute(200, TemplateIconBytes(500)));
  // The window must exist before the answer comes, or the thread has nowhere to post to.
  HWND hWnd = m_wnd->Create(nullptr, u"settings", WS_POPUP, 0);
  ASSERT_NE(hWnd, nullptr);
  Answer(TwoIconTemplates());
  // Read after the answer, which starts the batch that is being waited for.
  const uint32_t batch = m_wnd->m_nIconBatchId;
  MSG msg{};
  ASSERT_TRUE(jvxtest::WaitUntil([&] {
    // The filter lets just this message through, and it is taken out without being dispatched, so
    // the window's own handler does not run here.
    return PeekMessageW(&msg, hWnd, WM_TEMPLATE_ICONS_DOWNLOADED, WM_TEMPLATE_ICONS_DOWNLOADED,
                        PM_REMOVE) != 0;
  }));
  EXPECT_EQ(msg.wParam, batch);
  EXPECT_EQ(msg.lParam, 0);
  DestroyWindow(hWnd);
}

TEST_F(TemplateDownloadTest, AStaleBatchDownloadsNothing) {
  m_server->SetRoute("/one.png", IconRoute(200, TemplateIconBytes(500)));
  auto downloader = std::make_shared<CTemplateIconDownloader>();
  // The downloader is already at batch 2 while the job below belongs to batch 1, as if a newer
  // answer had overtaken it.
  downloader->SetCurrentBatch(2);
  // Handed over as a plain pointer; the test does not free it after the call.
  auto* job = new TemplateIconDownloadJob;
  job->nBatchId = 1;
  job->vecItems.emplace_back(u"https://icons.tovicdn.com/one.png", CachePath("one.png"));
  job->pDownloader = downloader;
  // Run directly on the test's own thread, so there is nothing to wait for before the checks.
  EXPECT_EQ(DownloadTemplateIconsThread(job), 0u);
  EXPECT_FALSE(IsExistingFile(CachePath("one.png")));
  EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(TemplateDownloadTest, ASecondAnswerRunsOneThreadAtATime) {
  // Slow bodies keep the first batch busy while the next two answers arrive.
  m_server->SetRoute("/one.png", IconRoute(200, TemplateIconBytes(100000), Mode::Slow));
  m_server->SetRoute("/two.svg", IconRoute(200, TemplateIconBytes(100000), Mode::Slow));
  Answer(TwoIconTemplates());
  Answer(TwoIconTemplates());
  Answer(TwoIconTemplates());
  ASSERT_TRUE(m_wnd->IconDownloader()->WaitIdle(std::chrono::minutes(1)));
  // The highest number of threads seen running together, so an overlap that has already ended
  // would still show.
  EXPECT_EQ(m_wnd->IconDownloader()->MostAtOnce(), 1);
  m_wnd->OnTemplateIconsDownloaded();
  EXPECT_TRUE(IsExistingFile(CachePath("one.png")));
  EXPECT_TRUE(IsExistingFile(CachePath("two.svg")));
  EXPECT_EQ(ReadCachedFile(Native(CachePath("one.png"))).size(), 100000u);
  // Just the two finished icons remain; the batches that were overtaken have left no staging
  // folder or partial file.
  EXPECT_EQ(EntriesInCache(), 2u);
}

// ---- The closed combo's text ----

// What the closed combo shows of its choice: its name, once, in one line inside the list's padding;
// readable on what lies behind it (the layout check's contrast rule) in both modes; a disabled
// choice looks other than an enabled one. Outside high contrast the list's own colours are taken.
TEST_F(TemplateRowTest, TheClosedCombosChoiceCanBeReadInEveryMode) {
  HWND hWnd = m_wnd->Create(nullptr, u"settings", WS_POPUP | WS_VISIBLE, 0, 0, 0, 420, 240);
  ASSERT_NE(hWnd, nullptr);
  m_pm.Init(hWnd);
  m_pm.AttachDialog(m_pRoot);
  m_pRoot->SetPos(RECT{0, 0, 420, 240});
  Answer(R"({"status":true,"templates":[{"id":"a","name":"Alpha"}]})");
  DuiLib::TListInfoUI* info = Combo()->GetListInfo();
  // The two colours are unlike each other, so the log shows which of them was taken for the text.
  info->dwTextColor = 0xFF112233;
  info->dwDisabledTextColor = 0xFF445566;
  info->rcTextPadding = RECT{4, 2, 4, 2};
  Combo()->SelectItem(0, false, false);
  auto* item = static_cast<CMeetingSummaryTemplateComboItem*>(Combo()->GetItemAt(0));
  for (const bool bHighContrast : {false, true}) {
    SCOPED_TRACE(bHighContrast ? "high contrast" : "normal");
    DuiLib::CPaintManagerUI::SetHighContrast(bHighContrast);
    std::map<bool, DWORD> mapColour;  // enabled or not
    for (const bool bEnabled : {true, false}) {
      SCOPED_TRACE(bEnabled ? "enabled" : "disabled");
      item->SetEnabled(bEnabled);
      std::vector<std::string> vecColour;
      // Only contrast faults matter here; other kinds of layout fault are passed over.
      for (const auto& f : DuiLib::Automation::CheckLayout(hWnd)) {
        if (f.strKind == "colour") {
          vecColour.push_back(f.strText);
        }
      }
      EXPECT_EQ(vecColour, std::vector<std::string>{});
      // Empties the log so that it holds just the direct drawing call below, not earlier painting
      // of the window.
      jvxwin::ClearDrawingLog(hWnd);
      HDC hdc = GetDC(hWnd);
      item->DrawItemText(hdc, RECT{10, 10, 110, 40});
      ReleaseDC(hWnd, hdc);
      std::vector<jvxwin::DrawRecord> texts;
      for (const auto& rec : jvxwin::DrawingLog(hWnd)) {
        if (rec.strOp == "DrawText") {
          texts.push_back(rec);
        }
      }
      // A second record would mean that the name is drawn twice, one over the other.
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].strText, u"Alpha");
      mapColour[bEnabled] = texts[0].nColor;
      // One line placed in the row inside its padding (14,12 to 106,38), centred in height.
      EXPECT_EQ(texts[0].rc.left, 14);
      EXPECT_EQ(texts[0].rc.top, 16);
      // The rectangle ends with the text, not at the padded edge of 106.
      EXPECT_EQ(texts[0].rc.right, 14 + jvxtextref::UiWidth(u"Alpha"));
      EXPECT_EQ(texts[0].rc.bottom, 33);
      EXPECT_NE(static_cast<UINT>(texts[0].nValue) & DT_SINGLELINE, 0u);
    }
    EXPECT_NE(mapColour[true], mapColour[false]);
    // In high contrast the list's own colours do not apply, so there the two are only required to
    // differ.
    if (!bHighContrast) {
      EXPECT_EQ(mapColour[true], 0xFF112233u);
      EXPECT_EQ(mapColour[false], 0xFF445566u);
    }
    // Enabled again before the picture is saved, so the picture shows the normal choice.
    item->SetEnabled(true);
    EXPECT_TRUE(DuiLib::Automation::SavePicture(hWnd, bHighContrast
                                                          ? "settings-template-choice-high-contrast"
                                                          : "settings-template-choice"));
  }
  // A row too narrow for its name ends it with an ellipsis.
  jvxwin::ClearDrawingLog(hWnd);
  HDC hdc = GetDC(hWnd);
  // The row is 30 wide, and the padding of 4 on either side leaves 22 for the name, enough for two
  // letters and the ellipsis.
  item->DrawItemText(hdc, RECT{10, 10, 40, 40});
  ReleaseDC(hWnd, hdc);
  const auto log = jvxwin::DrawingLog(hWnd);
  const auto it = std::find_if(log.begin(), log.end(),
                               [](const jvxwin::DrawRecord& r) { return r.strOp == "DrawText"; });
  ASSERT_NE(it, log.end());
  EXPECT_EQ(it->strText, u"Al\u2026");
  DestroyWindow(hWnd);
}

}  // namespace
