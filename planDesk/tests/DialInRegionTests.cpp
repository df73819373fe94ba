// Dial-in countries against the join-region rule and the data-centre regions, the country
// digest and the join-region summaries.
#include <dui/Controls.h>
#include <dui/DialogBuilder.h>
#include <dui/PaintManager.h>
#include <strbank/strbank.h>
#include <win/module.h>
#include <win/utf.h>

#include "SettingTestSupport.h"
#include "common/ResourceLoader.h"

namespace {

using settingtest::HostProfileBuilder;
using settingtest::U8;
using settingtest::Wd;
typedef Jvx::CStringT<char16_t> W;

std::vector<W> CountryCodes(std::initializer_list<const char16_t*> codes) {
  std::vector<W> out;
  for (const char16_t* c : codes) {
    out.emplace_back(c);
  }
  return out;
}

// Keeps the order of the list, so comparing the joined text checks the order as well as the codes.
// An empty list gives an empty text.
std::string JoinedCodes(const std::vector<W>& codes) {
  std::string out;
  for (const W& c : codes) {
    out += (out.empty() ? "" : ",") + U8(c);
  }
  return out;
}

// Fills the window's catalogue and country names by hand, so the tests can call its computations
// directly without showing it or fetching any data.
class DialInRegionTest : public settingtest::SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    const std::u16string path = jvxwin::Utf8ToUtf16(KOPRC_PACKAGE);
    // Mapped as a data file, the package yields its resources without any of its code being run.
    m_hRes = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A fatal failure in SetUp skips the test body, but TearDown still runs, which is why the
    // handle is checked for null there.
    ASSERT_NE(m_hRes, nullptr);
    ASSERT_NE(StrbankStartup(m_hRes, 5000), 0);
    // Data centres EU and US: the host profile names both as options.
    Load(HostProfileBuilder().KeyVal("EU", "1").KeyVal("US", "1"));
    m_wnd = NewWindow();
    CountryCatalog& c = m_wnd->m_maximumDialinCountry;
    c.maximumDialinCountries = CountryCodes({u"DE", u"FR", u"US", u"CA"});
    // The second data centre is in lower case here and in upper case in the host profile, so the
    // tests also cover codes that differ in case.
    c.pstnDcWithCountries = {{u"EU", CountryCodes({u"DE", u"FR"})},
                             {u"us", CountryCodes({u"US", u"CA", u"FR"})}};
    // France is served by EU alone or by US alone; Germany only by EU.
    c.pstnCountryWithDCs[u"DE"] = {CountryCodes({u"EU"})};
    // The outer list holds alternatives. With US alone checked, France stays through its second
    // entry, while Germany, whose single entry is EU, drops out.
    c.pstnCountryWithDCs[u"FR"] = {CountryCodes({u"EU"}), CountryCodes({u"US"})};
    c.pstnCountryWithDCs[u"US"] = {CountryCodes({u"US"})};
    c.pstnCountryWithDCs[u"CA"] = {CountryCodes({u"US"})};
    m_wnd->m_mapCountryCodeToName[u"DE"] = u"Germany";
    m_wnd->m_mapCountryCodeToName[u"FR"] = u"France";
    m_wnd->m_mapCountryCodeToName[u"US"] = u"United States";
    m_wnd->m_mapCountryCodeToName[u"CA"] = u"Canada";
  }
  void TearDown() override {
    // The window goes before the resource module is freed, and the base class is torn down last,
    // in the reverse of SetUp.
    m_wnd.reset();
    if (m_hRes) {
      FreeLibrary(m_hRes);
    }
    SettingTest::TearDown();
  }

  HMODULE m_hRes = nullptr;
  std::unique_ptr<CDuiSettingWnd> m_wnd;
};

// The region type is -1 for no rule, 0 when the listed regions alone are admitted and 1 when they
// are blocked. The last three members are the expected results as joined codes: the countries
// removed, those still selected and those on offer.
struct SDialInConflictCase {
  const char* name;
  std::vector<W> checkedDcs;
  std::vector<W> regionCodes;
  int regionType;
  std::vector<W> selected;
  std::string conflicts;
  std::string remaining;
  std::string offered;
};
std::ostream& operator<<(std::ostream& os, const SDialInConflictCase& c) {
  return os << c.name;
}

// Remaining countries keep the order of the selection, offered ones that of the catalogue. In the
// blocked case, de in lower case removes DE, leaving US selected and FR,US,CA on offer. An empty
// list of data centres is not the same as no restriction: in the last case it removes the whole
// selection and offers nothing.
const SDialInConflictCase kDialInConflicts[] = {
    {"NoRestriction",
     CountryCodes({u"EU", u"US"}),
     {},
     -1,
     CountryCodes({u"DE", u"US"}),
     "",
     "DE,US",
     "DE,FR,US,CA"},
    {"BlockedRegionRemovesACountry", CountryCodes({u"EU", u"US"}), CountryCodes({u"de"}), 1,
     CountryCodes({u"DE", u"US"}), "DE", "US", "FR,US,CA"},
    {"AdmittedRegionsOnly", CountryCodes({u"EU", u"US"}), CountryCodes({u"US", u"CA"}), 0,
     CountryCodes({u"DE", u"US"}), "DE", "US", "US,CA"},
    {"OnlyDataCentreOfACountryUnchecked",
     CountryCodes({u"US"}),
     {},
     -1,
     CountryCodes({u"DE", u"US"}),
     "DE",
     "US",
     "FR,US,CA"},
    {"AnotherCheckedGroupKeepsACountry",
     CountryCodes({u"us"}),
     {},
     -1,
     CountryCodes({u"FR", u"CA"}),
     "",
     "FR,CA",
     "FR,US,CA"},
    {"NoDataCentreChecked", {}, {}, -1, CountryCodes({u"FR", u"DE", u"CA"}), "FR,DE,CA", "", ""},
};

// The fixture already derives from the test base class, so the parameter comes from the interface
// class; TestWithParam would bring in that base a second time.
class DialInConflictTest : public DialInRegionTest,
                           public ::testing::WithParamInterface<SDialInConflictCase> {};

TEST_P(DialInConflictTest, RemovesTheCountriesThatConflict) {
  const SDialInConflictCase& c = GetParam();
  DialinCountrySetting dialin;
  dialin.selectedCountries = c.selected;
  // The old entry must disappear: if the call appended to the list instead of replacing it, the
  // joined text would begin with stale.
  std::vector<W> conflicts = CountryCodes({u"stale"});
  // True means that the computation took place, not that a conflict was found; the first case
  // returns true with an empty conflict list.
  ASSERT_TRUE(m_wnd->ComputeDialInConflicts(W(), c.checkedDcs, c.regionCodes, c.regionType, dialin,
                                            conflicts));
  EXPECT_EQ(JoinedCodes(conflicts), c.conflicts);
  EXPECT_EQ(JoinedCodes(dialin.selectedCountries), c.remaining);
  EXPECT_EQ(JoinedCodes(dialin.allCountries), c.offered);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue,
                         DialInConflictTest,
                         ::testing::ValuesIn(kDialInConflicts),
                         [](const auto& info) { return std::string(info.param.name); });

// No data centre is checked, which with a catalogue would remove DE, as the last case of the table
// shows. Here the call returns false first and leaves both the selection and the conflict list
// alone.
TEST_F(DialInRegionTest, WithoutACatalogueNothingChanges) {
  DialinCountrySetting dialin;
  dialin.selectedCountries = CountryCodes({u"DE"});
  std::vector<W> conflicts;
  m_wnd->m_maximumDialinCountry.maximumDialinCountries.clear();
  EXPECT_FALSE(m_wnd->ComputeDialInConflicts(W(), {}, {}, -1, dialin, conflicts));
  EXPECT_EQ(JoinedCodes(dialin.selectedCountries), "DE");
  EXPECT_TRUE(conflicts.empty());
}

// The text depends on the number selected: none, one, two, or the first name with a count of the
// rest, so three countries give Germany and 2. A code without a known name, XX, is formatted with
// an empty name.
TEST_F(DialInRegionTest, CountryDigests) {
  struct SCase {
    std::vector<W> selected;
    W expected;
  };
  const SCase cases[] = {
      {{}, LoadResStringEx(5434)},
      {CountryCodes({u"DE"}), FormatResString(5148, "s", u"Germany")},
      {CountryCodes({u"DE", u"FR"}), FormatResString(5149, "ss", u"Germany", u"France")},
      {CountryCodes({u"DE", u"FR", u"CA"}), FormatResString(5150, "sd", u"Germany", 2)},
      {CountryCodes({u"XX"}), FormatResString(5148, "s", u"")},
  };
  for (const auto& c : cases) {
    m_wnd->m_dialinCountry.selectedCountries = c.selected;
    EXPECT_EQ(m_wnd->FormatDialInCountryDigest(), c.expected) << JoinedCodes(c.selected);
  }
  // The expected texts above come from the same resource functions as the digest, so missing
  // resources could make both sides equal. These two lines check that real text is there.
  EXPECT_EQ(U8(FormatResString(5150, "sd", u"Germany", 2)), "Germany and 2 more");
  EXPECT_FALSE(LoadResStringEx(5434).IsEmpty());
}

TEST_F(DialInRegionTest, JoinRegionSummariesCutOnlyThePolicyText) {
  DuiLib::CPaintManagerUI pm;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root =
      builder.Create(u"<VerticalLayout><Label name=\"lb_approve_or_block\"/></VerticalLayout>",
                     static_cast<LPCTSTR>(nullptr), nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  // The window has to know the label before either summary call, since both write their text into
  // it.
  m_wnd->BindSummaryTemplateControls(&pm);
  DuiLib::CControlUI* label = pm.FindControl(u"lb_approve_or_block");
  ASSERT_NE(label, nullptr);

  // Eleven regions are one more than the policy text shows. The codes C0 to C10 get the names
  // Country0 to Country10, so the last name tells a full list from a cut one.
  RegionPolicySetting eleven;
  eleven.regionType = 1;
  for (int i = 0; i < 11; ++i) {
    const W code = Wd("C" + std::to_string(i));
    eleven.selectedRegions.push_back(code);
    m_wnd->m_mapCountryCodeToName[code] = Wd("Country" + std::to_string(i));
  }
  m_wnd->ShowJoinRegionSummary(eleven);
  const std::string summary = U8(W(label->GetText().GetData()));
  // A search backwards from position 0 can match only at the start, so this checks that the
  // summary begins with the resource text.
  EXPECT_EQ(summary.rfind(U8(LoadResStringEx(5424)), 0), 0u) << summary;
  EXPECT_NE(summary.find("Country9, Country10"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("..."), std::string::npos);

  m_wnd->ShowJoinRegionPolicy(eleven);
  const std::string policy = U8(W(label->GetText().GetData()));
  // The dots follow the tenth name directly, and the eleventh must not appear at all.
  EXPECT_NE(policy.find("Country9..."), std::string::npos) << policy;
  EXPECT_EQ(policy.find("Country10"), std::string::npos) << policy;
  // The cut affects the label alone: the stored policy keeps all eleven codes, so nothing is lost
  // from the setting itself.
  EXPECT_EQ(m_wnd->m_regionPolicy.selectedRegions.size(), 11u);
  EXPECT_EQ(m_wnd->m_regionPolicy.regionType, 1);

  // With no selected regions the label shows a fixed resource text, even though a default region
  // is given.
  RegionPolicySetting none;
  none.regionType = 0;
  none.defaultRegionCode = u"US";
  m_wnd->ShowJoinRegionPolicy(none);
  EXPECT_EQ(W(label->GetText().GetData()), LoadResStringEx(5423));
}

}  // namespace

namespace {

class SecurityWarningTest : public DialInRegionTest {};

TEST_F(SecurityWarningTest, ShownOncePerKindWhileTheWaitingRoomIsChecked) {
  DuiLib::CPaintManagerUI pm;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(
      u"<VerticalLayout><CheckBox name=\"chk_waitingroom\"/>"
      u"<HorizontalLayout name=\"panel_security_warning\" visible=\"false\">"
      u"<Label name=\"lb_security_warning\"/></HorizontalLayout></VerticalLayout>",
      static_cast<LPCTSTR>(nullptr), nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  m_wnd->BindSummaryTemplateControls(&pm);
  auto* box = static_cast<DuiLib::CCheckBoxUI*>(pm.FindControl(u"chk_waitingroom"));
  DuiLib::CControlUI* panel = pm.FindControl(u"panel_security_warning");
  DuiLib::CControlUI* label = pm.FindControl(u"lb_security_warning");

  // Unchecked: nothing shown and the kind is not used up.
  box->SetCheck(false);
  // With the box unchecked the call returns without marking the kind as shown, so the first
  // warning is still due once the box is checked.
  m_wnd->ShowSecurityWarning(1);
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_FALSE(m_wnd->IsWarningSuppressed(1));

  box->SetCheck(true);
  struct SCase {
    int kind;
    UINT id;
  };
  // Suppression goes by kind, not by text: kind 3 is still shown although kind 1 has already
  // displayed the same string 5297.
  for (const SCase& c : {SCase{1, 5297}, SCase{2, 5296}, SCase{3, 5297}}) {
    // Hidden by hand so that a visible panel afterwards can only come from the call below.
    panel->SetVisible(false);
    m_wnd->ShowSecurityWarning(c.kind);
    EXPECT_TRUE(panel->IsVisible()) << c.kind;
    EXPECT_EQ(W(label->GetText().GetData()), LoadResStringEx(c.id)) << c.kind;
    EXPECT_TRUE(m_wnd->IsWarningSuppressed(c.kind));
    // The second time for the same user the panel stays hidden.
    m_wnd->ShowSecurityWarning(c.kind);
    // The panel was visible just before the second call, so that call actively hides it and does
    // not merely skip showing it.
    EXPECT_FALSE(panel->IsVisible()) << c.kind;
  }
}

}  // namespace
