// The add-in's shell on the mail client engine: the connector, the ribbon router, the explorer's
// ribbon object and commands, and the explorer and appointment events.

#include <gtest/gtest.h>
#include <schema/SchemaSamples.h>
#include <win/input.h>
#include <win/message.h>
#include <win/picture.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/shell.h>
#include <win/utf.h>

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Addin.h"
#include "Engine.h"
#include "MailClient.h"
#include "ShellHost.h"
#include "addin/OutlookConnector.h"
#include "appointment/AppointmentService.h"
#include "appointment/ApptHelper.h"
#include "common/ClientRequests.h"
#include "common/RegSettings.h"
#include "events/ApptEventsMan.h"
#include "events/ExpEvents.h"
#include "events/ExplorerService.h"
#include "ribbon/EventDispatcher.h"
#include "ribbon/ToviApp.h"
#include "ribbon/ToviExp.h"

namespace sch = jvxtest::schema;

namespace calbridgetest {
namespace {

using calbridge::g_pApptEventsMan;
using calbridge::g_pEventDispatcher;
using calbridge::g_pExpEventsMan;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

// A null BSTR stands for the empty text and must not reach the string's constructor. The caller
// keeps the BSTR.
std::u16string Text(BSTR b) {
  return b ? std::u16string(b) : std::u16string();
}

// Counts plain matches, also inside longer words: "Commit" is found twice in
// "Commit,CommitWithoutService". Tests that must tell such names apart compare whole calls
// instead.
size_t Count(const std::string& strText, const std::string& strPart) {
  size_t n = 0;
  for (size_t at = strText.find(strPart); at != std::string::npos;
       at = strText.find(strPart, at + 1)) {
    ++n;
  }
  return n;
}

// The explorer's ribbon object of the first explorer service, as a control target.
CComPtr<ICustCtrl> FirstExplorerCtrl() {
  // Null matches no explorer, and the dispatcher answers an unknown explorer with its first
  // service.
  calbridge::CExplorerService* pService = g_pEventDispatcher->GetExplorerService(nullptr);
  if (!pService) {
    return CComPtr<ICustCtrl>();
  }
  CComPtr<IDispatch> spObj;
  pService->GetCustObj(&spObj);
  // Asks the object for the control interface; the result is empty if it has none, which callers
  // check.
  CComQIPtr<ICustCtrl> spCtrl(spObj.p);
  return CComPtr<ICustCtrl>(spCtrl.p);
}

// Asks the ribbon object itself, past the connector and the client. The start value 7 is neither
// VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that succeeds without writing an answer is
// noticed.
bool Visible(const char16_t* szId) {
  CComPtr<ICustCtrl> spCtrl = FirstExplorerCtrl();
  VARIANT_BOOL b = 7;
  // A function that returns a value cannot use a fatal assertion, hence the expectation followed
  // by the test of the same pointer.
  EXPECT_TRUE(spCtrl);
  if (spCtrl) {
    EXPECT_EQ(spCtrl->OnGetVisible(CComBSTR(szId), &b), S_OK);
  }
  EXPECT_TRUE(b == VARIANT_TRUE || b == VARIANT_FALSE);
  return b == VARIANT_TRUE;
}

// Goes straight to the ribbon object. The client refuses a click on a hidden control, so this is
// the way to run a command that the ribbon does not show.
void Click(const char16_t* szId) {
  CComPtr<ICustCtrl> spCtrl = FirstExplorerCtrl();
  ASSERT_TRUE(spCtrl);
  EXPECT_EQ(spCtrl->OnDefaultAction(CComBSTR(szId)), S_OK);
}

// ---------------------------------------------------------------------------------------------
// The connector and the ribbon XML.

struct RibbonIdCase {
  const char16_t* szRibbonId;
  const char* szContains;  // null: the empty text
};
// Lets the test framework name a case by its ribbon id when it reports a failure.
std::ostream& operator<<(std::ostream& os, const RibbonIdCase& c) {
  return os << jvxwin::Utf16ToUtf8(c.szRibbonId);
}

class RibbonXmlTest : public ShellTest, public ::testing::WithParamInterface<RibbonIdCase> {};

// A ribbon id that the add-in does not serve is no error: the call succeeds and gives a text of
// length zero.
TEST_P(RibbonXmlTest, RibbonIdsTakeTheirResourceWithoutCase) {
  CComBSTR bstrXml;
  ASSERT_EQ(m_pConnector->GetCustomUI(CComBSTR(GetParam().szRibbonId), &bstrXml), S_OK);
  const std::string strXml = jvxwin::Utf16ToUtf8(Text(bstrXml));
  if (GetParam().szContains) {
    EXPECT_NE(strXml.find("<customUI"), std::string::npos);
    EXPECT_NE(strXml.find(GetParam().szContains), std::string::npos);
  } else {
    // The empty answer is still an allocated string, not a null pointer.
    EXPECT_NE(bstrXml.m_str, nullptr);
    EXPECT_TRUE(strXml.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    RibbonXmlTest,
    ::testing::Values(RibbonIdCase{u"Microsoft.Outlook.Explorer", "tvExpCmdScheduleMeeting"},
                      RibbonIdCase{u"microsoft.outlook.explorer", "tvExpCmdScheduleMeeting"},
                      RibbonIdCase{u"MICROSOFT.OUTLOOK.APPOINTMENT", "tvAptCmdAdd"},
                      RibbonIdCase{u"Microsoft.Outlook.Mail.Read", nullptr},
                      RibbonIdCase{u"", nullptr}));

// The first request was made when the fixture connected, and it created the three singletons. The
// second must keep these very objects, since events and services hang on them, and yet read the
// configuration again: the account set in between has to be known afterwards.
TEST_F(ShellTest, ASecondRibbonRequestReloadsTheConfigurationWithoutNewSingletons) {
  calbridge::CEventDispatcher* pDispatcher = g_pEventDispatcher;
  calbridge::CExpEventsMan* pExpMan = g_pExpEventsMan;
  calbridge::CApptEventsMan* pApptMan = g_pApptEventsMan;
  ASSERT_NE(pDispatcher, nullptr);
  ASSERT_NE(pExpMan, nullptr);
  ASSERT_NE(pApptMan, nullptr);
  // Accounts are counted from 0, so this asks for the first one, which is missing until the
  // configuration below is read.
  EXPECT_FALSE(m_pGlobal->HasPacAccount(0));
  m_pFake->SetUserConfig(UserConfig("{}", sch::SamplePacResponseText()));
  CComBSTR bstrXml;
  ASSERT_EQ(m_pConnector->GetCustomUI(CComBSTR(kRibbonIdAppointment), &bstrXml), S_OK);
  EXPECT_EQ(g_pEventDispatcher, pDispatcher);
  EXPECT_EQ(g_pExpEventsMan, pExpMan);
  EXPECT_EQ(g_pApptEventsMan, pApptMan);
  EXPECT_TRUE(m_pGlobal->HasPacAccount(0));
  EXPECT_EQ(m_pGlobal->GetOutlookVersion(), Jvx::CStringT<char16_t>(u"16.0.0.0"));
}

TEST_F(ShellTest, TheRibbonIsRedrawnOnlyOnceItWasHandedOver) {
  mailclient::LoadedAddin& addin = *m_pClient->Addins().Addins().back();
  // The client counts the redraw requests of each add-in; the test compares with this earlier
  // count because connecting may already have caused some.
  const int nBefore = addin.nInvalidations;
  jvxwin::CComObject<calbridge::COutlookConnector>* p = nullptr;
  ASSERT_EQ(jvxwin::CComObject<calbridge::COutlookConnector>::CreateInstance(&p), S_OK);
  // Owns the fresh connector during the checks. The plain pointer p must not be used after the
  // release below.
  CComPtr<IUnknown> spFresh(static_cast<IOutlookConnector*>(p));
  EXPECT_FALSE(p->HasRibbon());
  p->UpdateUI();  // nothing to redraw yet
  EXPECT_EQ(addin.nInvalidations, nBefore);
  spFresh.Release();
  // The connector the client loaded has its ribbon.
  ASSERT_TRUE(m_pConnector->HasRibbon());
  m_pConnector->UpdateUI();
  EXPECT_EQ(addin.nInvalidations, nBefore + 1);
}

// Takes the dispatcher away while the connector stays connected. Each callback has to notice this
// and fail instead of reaching through a null pointer.
TEST_F(ShellTest, WithoutDispatcherTheCallbacksFail) {
  calbridge::ReleaseShellForTesting();
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_EQ(m_pConnector->OnGetVisible(nullptr, &b), E_FAIL);
  EXPECT_EQ(m_pConnector->OnDefaultAction(nullptr), E_FAIL);
  IDispatch* pPicture = nullptr;
  EXPECT_EQ(m_pConnector->OnLoadImage(CComBSTR(u"205"), &pPicture), E_FAIL);
  CComBSTR bstrXml;
  // Already initialised for this connection: nothing is made again.
  EXPECT_EQ(m_pConnector->GetCustomUI(CComBSTR(kRibbonIdExplorer), &bstrXml), E_FAIL);
}

TEST_F(ShellTest, AConnectorLoadedAgainWorksAndTheReleasedOneHearsNothing) {
  // The client lets go of its add-in as it does at shutdown.
  {
    auto& vec = m_pClient->Addins().Addins();
    SAFEARRAY* custom = nullptr;
    // Disconnecting and clearing the list belong together: the first ends the add-in's session,
    // the second drops the client's references. Until Connect runs again, m_pConnector must not be
    // used.
    vec.back()->spExtensibility->OnDisconnection(ext_dm_UserClosed, &custom);
    vec.clear();
  }
  EXPECT_EQ(calbridge::g_pOutlookConnector, nullptr);
  calbridge::CEventDispatcher* pDispatcher = g_pEventDispatcher;
  ASSERT_NE(Connect(), nullptr);
  // The dispatcher outlives the connector and is taken over by the next one, while the global
  // connector pointer changes to the new object.
  EXPECT_EQ(g_pEventDispatcher, pDispatcher);
  EXPECT_EQ(calbridge::g_pOutlookConnector, m_pConnector);
  EXPECT_EQ(ExplorerControl("tvExpCmdScheduleMeeting"), "visible");
  const int64_t nId = NewItem("appointment", "again");
  Run("open " + std::to_string(nId));
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Images.

TEST(RibbonImage, PixelOffsetsByColourTable) {
  struct Case {
    WORD wPlanes;
    WORD wBits;
    DWORD dwUsed;
    DWORD dwOffset;
  };
  // The pixels follow the file header (14 bytes), the info header (40 bytes) and a colour table of
  // 4 bytes an entry. With 8 bits and no count given there are 256 entries, 54 + 1024; with a
  // count of 16 it is 54 + 64. One bit gives 2 entries, 54 + 8. For 24 and 32 bits, and for the
  // case with two planes, no table is added.
  const Case kCases[] = {{1, 32, 0, 54},      {1, 24, 0, 54},    {1, 8, 0, 54 + 1024},
                         {1, 8, 16, 54 + 64}, {1, 1, 0, 54 + 8}, {1, 4, 0, 54 + 64},
                         {2, 8, 0, 54}};
  for (const Case& c : kCases) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biPlanes = c.wPlanes;
    h.biBitCount = c.wBits;
    h.biClrUsed = c.dwUsed;
    EXPECT_EQ(calbridge::BitmapPixelOffset(h), c.dwOffset) << c.wBits << " bits";
  }
}

struct ImageCase {
  const char16_t* szName;
  bool bPicture;
};
std::ostream& operator<<(std::ostream& os, const ImageCase& c) {
  return os << jvxwin::Utf16ToUtf8(c.szName);
}

class RibbonImageTest : public ShellTest, public ::testing::WithParamInterface<ImageCase> {};

// A name without bitmap is not a failure: the call gives S_OK and leaves the pointer null. The
// result code alone therefore says nothing about whether there is a picture.
TEST_P(RibbonImageTest, ImageNamesAreLeadingDecimalIds) {
  IDispatch* pPicture = nullptr;
  EXPECT_EQ(m_pConnector->OnLoadImage(CComBSTR(GetParam().szName), &pPicture), S_OK);
  EXPECT_EQ(pPicture != nullptr, GetParam().bPicture);
  if (pPicture) {
    CComQIPtr<IPicture> spPicture(pPicture);
    ASSERT_TRUE(spPicture);
    SHORT nType = 0;
    spPicture->get_Type(&nType);
    EXPECT_EQ(nType, PICTYPE_BITMAP);
    pPicture->Release();
  }
}

// The number ends at the first character that is no digit, so "205a" means 205. 65741 is 65536 +
// 205 and its low 16 bits are 205 again, while those of 65536 are 0, which names no bitmap. The
// last case is too large for the usual integer types and must end without a picture, too.
INSTANTIATE_TEST_SUITE_P(Cases,
                         RibbonImageTest,
                         ::testing::Values(ImageCase{u"205", true},
                                           ImageCase{u"205a", true},
                                           ImageCase{u"206", true},
                                           ImageCase{u"207", true},
                                           ImageCase{u"abc", false},
                                           ImageCase{u"999", false},
                                           // The low 16 bits of the number name the bitmap.
                                           ImageCase{u"65741", true},
                                           ImageCase{u"65536", false},
                                           ImageCase{u"99999999999999999999", false}));

// The appointment ribbon's controls are named by the states the ribbon object writes.
TEST_F(ShellTest, TheAppointmentRibbonShowsAddForANewAppointment) {
  const int64_t nId = NewItem("appointment", "plain");
  Run("open " + std::to_string(nId));
  // The inspector is chosen by the item's id, so the item has to be open before its ribbon can be
  // asked for.
  const std::string strRibbon = Output("ribbon inspector " + std::to_string(nId));
  for (const char* szLine : {"tvAptCmdGroup visible", "tvAptCmdAdd visible image",
                             "tvAptCmdSetting hidden", "tvAptCmdCancel hidden"}) {
    EXPECT_NE(strRibbon.find(szLine), std::string::npos) << szLine << "\n" << strRibbon;
  }
}

TEST_F(ShellTest, TheExplorerRibbonShowsEveryControlWithItsImage) {
  const std::string strRibbon = Output("ribbon explorer");
  EXPECT_NE(strRibbon.find("tvExpCmdScheduleMeeting visible image"), std::string::npos)
      << strRibbon;
  // The log folder's command is hidden from the user here, although its action still works when
  // the ribbon object is called directly, as a later test does.
  EXPECT_NE(strRibbon.find("tvExpCmdOpenLogFolder hidden"), std::string::npos) << strRibbon;
  EXPECT_NE(strRibbon.find("tvExpCmdAbout visible"), std::string::npos) << strRibbon;
}

// The ids of every control of a ribbon XML.
std::set<std::string> RibbonIds(calbridge::COutlookConnector* pConnector,
                                const char16_t* szRibbon) {
  // Walks the XML with a stack instead of recursion. The order of the visit does not matter, as
  // the ids end up in a set. Elements without an id are passed over, but their children are still
  // visited.
  std::set<std::string> ids;
  BSTR bstrXml = nullptr;
  EXPECT_EQ(pConnector->GetCustomUI(CComBSTR(szRibbon), &bstrXml), S_OK);
  const std::string xml = jvxwin::Utf16ToUtf8(Text(bstrXml));
  SysFreeString(bstrXml);
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS);
  std::vector<const tinyxml2::XMLElement*> stack = {doc.RootElement()};
  while (!stack.empty()) {
    const tinyxml2::XMLElement* e = stack.back();
    stack.pop_back();
    // A text that could not be parsed has no root element. The null is skipped here, and the set
    // stays empty.
    if (!e) {
      continue;
    }
    if (const char* szId = e->Attribute("id")) {
      ids.insert(szId);
    }
    for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      stack.push_back(c);
    }
  }
  return ids;
}

// A picture the client saved: its texts in order and the whole SVG.
struct SPicture {
  std::vector<std::string> vecTexts;
  std::string strSvg;
};

SPicture ReadPicture(const std::string& strOutput) {
  SPicture pic;
  // The command's output names the saved file after the word "picture "; its 8 characters are
  // skipped and the path runs to the end of the line.
  const size_t at = strOutput.find("picture ");
  EXPECT_NE(at, std::string::npos) << strOutput;
  if (at == std::string::npos) {
    return pic;
  }
  std::string path = strOutput.substr(at + 8);
  path = path.substr(0, path.find('\n'));
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  pic.strSvg = ss.str();
  tinyxml2::XMLDocument doc;
  EXPECT_EQ(doc.Parse(pic.strSvg.c_str(), pic.strSvg.size()), tinyxml2::XML_SUCCESS) << path;
  std::vector<const tinyxml2::XMLElement*> stack = {doc.RootElement()};
  while (!stack.empty()) {
    const tinyxml2::XMLElement* e = stack.back();
    stack.pop_back();
    if (!e) {
      continue;
    }
    if (std::string(e->Name()) == "text" && e->GetText()) {
      pic.vecTexts.push_back(e->GetText());
    }
    // Children are pushed from last to first, so that the first is on top of the stack and is
    // taken next. Of the children A, B and C the stack gives A first, then all within A, then B.
    // That keeps the texts in the order of the document.
    for (const auto* c = e->LastChildElement(); c; c = c->PreviousSiblingElement()) {
      stack.push_back(c);
    }
  }
  return pic;
}

bool Has(const std::vector<std::string>& vec, const std::string& s) {
  return std::find(vec.begin(), vec.end(), s) != vec.end();
}

// A client able to share screens for the length of a scope.
struct SharingClient {
  // The bit that stands for screen sharing. As a member the value keeps its address for as long as
  // the override that was given this address is set.
  const uint64_t nCaps = 0x100;
  SharingClient() { SetClientCapabilitiesOverride(&nCaps); }
  ~SharingClient() { SetClientCapabilitiesOverride(nullptr); }
  // A copy would end the override in its own destructor, while the first object still counts on
  // it.
  SharingClient(const SharingClient&) = delete;
  SharingClient& operator=(const SharingClient&) = delete;
};

TEST_F(ShellTest, TheRibbonPicturesShowLabelsAndNeverAControlId) {
  // A hidden control is not drawn: two accounts and screen sharing show every labelled command.
  const SharingClient sharing;
  // Setting the configuration on the fake changes nothing yet; DataInit makes the global state
  // read it.
  m_pFake->SetUserConfig(UserConfig("{}", sch::SamplePacResponseText()));
  m_pGlobal->DataInit();
  ASSERT_TRUE(m_pGlobal->HasPacAccount(1));
  const std::set<std::string> explorerIds = RibbonIds(m_pConnector, kRibbonIdExplorer);
  const std::set<std::string> apptIds = RibbonIds(m_pConnector, kRibbonIdAppointment);
  // Makes sure that the sets really hold ids from inside split buttons and menus. With sets that
  // lack them, the search for ids among the labels would prove little.
  ASSERT_TRUE(explorerIds.count("tvExpSplSchedulePAC1"));
  ASSERT_TRUE(apptIds.count("tvAptMnupac2"));
  const SPicture explorer = ReadPicture(Output("picture explorer"));
  const int64_t nId = NewItem("meeting", "Ribbon");
  Run("open " + std::to_string(nId));
  const SPicture appt = ReadPicture(Output("picture inspector " + std::to_string(nId)));
  // Each picture is checked against the ids of its own ribbon. A control drawn without its label
  // would show its id as text and be found here.
  for (const auto& [pPicture, pIds] :
       {std::pair{&explorer, &explorerIds}, std::pair{&appt, &apptIds}}) {
    ASSERT_FALSE(pPicture->vecTexts.empty());
    for (const std::string& strText : pPicture->vecTexts) {
      EXPECT_FALSE(pIds->count(strText)) << "a control id drawn as a label: " << strText;
    }
  }
  // A split button shows its inner button with an arrow; its menu is its drop-down.
  for (const char* szLabel :
       {"Tovi Meetings", "Schedule Meeting", "Audio Conference 1", "Audio Conference 2",
        "Start Meeting", "Share Screen", "Help", "Check for Updates", "About"}) {
    EXPECT_TRUE(Has(explorer.vecTexts, szLabel)) << szLabel;
  }
  // With two accounts the single-account command is hidden, so neither drawn nor labelled.
  EXPECT_FALSE(Has(explorer.vecTexts, "Schedule with Audio Conference"));
  EXPECT_FALSE(Has(explorer.vecTexts, "Open Log Folder"));
  for (const char* szControl : {"tvExpSplSchedulePAC1", "tvExpCmdInstantMeetingGallery"}) {
    const size_t at =
        explorer.strSvg.find("<g class=\"control\" data-id=\"" + std::string(szControl) + "\"");
    ASSERT_NE(at, std::string::npos) << szControl;
    // Cuts the control's group out of the SVG, from its opening tag to the next closing one, so
    // that the arrow and the image found are those of this control and not of a neighbour.
    const std::string group = explorer.strSvg.substr(at, explorer.strSvg.find("</g>", at) - at);
    EXPECT_NE(group.find("class=\"arrow\""), std::string::npos) << group;
    EXPECT_NE(group.find("class=\"image\""), std::string::npos) << group;
  }
  // These belong to a split button or its menu. The button stands for them, so they must not have
  // a group of class "control" of their own.
  for (const char* szInner : {"tvExpCmdSchedulePAC1", "tvExpCmdSchedulePACList",
                              "tvExpCmdStartVideoMeeting", "tvExpMnuStartGroupSharing"}) {
    EXPECT_EQ(explorer.strSvg.find("<g class=\"control\" data-id=\"" + std::string(szInner) + "\""),
              std::string::npos)
        << szInner << " is drawn as a control of its own";
  }
  // The second account is an entry of the drop-down, while the menu that holds it is not listed as
  // an entry.
  EXPECT_NE(explorer.strSvg.find("<g class=\"entry\" data-id=\"tvExpCmdSchedulePAC2\""),
            std::string::npos);
  EXPECT_EQ(explorer.strSvg.find("class=\"entry\" data-id=\"tvExpCmdSchedulePACList\""),
            std::string::npos);
  for (const char* szLabel : {"Tovi Meetings", "Add Tovi Meeting", "Audio Conference 1"}) {
    EXPECT_TRUE(Has(appt.vecTexts, szLabel)) << szLabel;
  }
  EXPECT_NE(appt.strSvg.find("<g class=\"control\" data-id=\"tvAptCmdPAC\""), std::string::npos);
  EXPECT_EQ(appt.strSvg.find("data-id=\"tvAptMnupac2\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Routing.

TEST_F(ShellTest, ClicksGoToTheirExplorerAndAnUnknownOneToTheFirst) {
  // The new explorer becomes the active one, and the dispatcher gets a second service for it.
  Run("explorer open");
  ASSERT_EQ(g_pEventDispatcher->ExplorerServiceCount(), 2u);
  mailclient::CCore& core = m_pClient->Core();
  _Explorer* pFirst = core.m_vecExplorers[0].p;
  _Explorer* pSecond = core.m_vecExplorers[1].p;
  EXPECT_EQ(g_pEventDispatcher->GetExplorerService(pSecond)->GetExplorer(), pSecond);
  EXPECT_EQ(g_pEventDispatcher->GetExplorerService(pFirst)->GetExplorer(), pFirst);
  // The address of a local number serves as an explorer the dispatcher cannot know. It is good for
  // comparing and must not be called through.
  int nOther = 0;
  EXPECT_EQ(
      g_pEventDispatcher->GetExplorerService(reinterpret_cast<_Explorer*>(&nOther))->GetExplorer(),
      pFirst);
  // Each explorer's ribbon object has an instant-meeting object of its own: the one that is
  // asked tells which ribbon object answered.
  const auto instantOf = [](_Explorer* pExplorer) -> const void* {
    // The object behind the ribbon interface is the add-in's own class, as it is linked into this
    // program, so the cast can reach its instant-meeting object. Without the interface the result
    // is null, and the assertions below stop the test.
    CComPtr<IDispatch> spObj;
    g_pEventDispatcher->GetExplorerService(pExplorer)->GetCustObj(&spObj);
    CComQIPtr<ICustExp> spExp(spObj.p);
    return spExp ? static_cast<calbridge::CToviExp*>(spExp.p)->GetInstantMeeting() : nullptr;
  };
  const void* pFirstInstant = instantOf(pFirst);
  const void* pSecondInstant = instantOf(pSecond);
  ASSERT_NE(pFirstInstant, nullptr);
  ASSERT_NE(pSecondInstant, nullptr);
  ASSERT_NE(pFirstInstant, pSecondInstant);
  // A click in the active (second) explorer reaches its ribbon object.
  ResetFakeCalls();
  Run("click explorer tvExpCmdAbout");
  EXPECT_EQ(FakeCalls(), "About");
  // The fake remembers which instant-meeting object made the last call. Its call list would read
  // "About" for either explorer, so this pointer is what shows the route.
  EXPECT_EQ(m_pFake->LastInstantMeeting(), pSecondInstant);
  // Routed by the control's window: the first explorer's click reaches the first object.
  const auto clickIn = [&](_Explorer* pExplorer) {
    // The list is emptied before each click, so that "About" must come from this click. The window
    // is passed in, independent of which explorer is active.
    ResetFakeCalls();
    EXPECT_EQ(m_pClient->Addins().Click(pExplorer, kRibbonIdExplorer, u"tvExpCmdAbout"), S_OK);
    EXPECT_EQ(FakeCalls(), "About");
    return m_pFake->LastInstantMeeting();
  };
  EXPECT_EQ(clickIn(pFirst), pFirstInstant);
  EXPECT_EQ(clickIn(pSecond), pSecondInstant);
  // A closed explorer has no service any more: its click reaches the first one's object.
  CComPtr<_Explorer> spClosed(pSecond);
  Run("explorer close");
  EXPECT_EQ(g_pEventDispatcher->ExplorerServiceCount(), 1u);
  EXPECT_EQ(clickIn(spClosed), pFirstInstant);
}

TEST_F(ShellTest, AControlWithoutIdOrWindowDoesNothing) {
  // Having no control at all is an error, unlike a control that cannot be identified.
  EXPECT_EQ(g_pEventDispatcher->OnDefaultAction(nullptr), E_FAIL);
  // A dispatch object that is no ribbon control has no id.
  jvxwin::CComObject<calbridge::CToviApp>* pApp = nullptr;
  ASSERT_EQ(jvxwin::CComObject<calbridge::CToviApp>::CreateInstance(&pApp), S_OK);
  CComPtr<IDispatch> spNoControl(static_cast<IToviApp*>(pApp));
  VARIANT_BOOL b = 7;
  // The call succeeds and leaves the answer as it was: 7 is no value the dispatcher would write.
  EXPECT_EQ(g_pEventDispatcher->OnGetVisible(spNoControl, &b), S_OK);
  EXPECT_EQ(b, 7);
}

// ---------------------------------------------------------------------------------------------
// The explorer's commands.

struct VisibilityCase {
  const char* szName;
  // A plain function pointer, so a case's set-up must be a lambda without captures. What it needs
  // has to be global.
  void (*pfnSetUp)();
  const char16_t* szVisible;  // commands that show, separated by blanks
};
std::ostream& operator<<(std::ostream& os, const VisibilityCase& c) {
  return os << c.szName;
}

// Names without the prefix "tvExpCmd", which the test puts in front. Each is checked in each case,
// so a command that a case does not list must be hidden.
const char16_t* const kAllCommands[] = {
    u"ScheduleMeeting",       u"ScheduleOnlineMeeting", u"SchedulePAC",       u"SchedulePAC1",
    u"SchedulePAC2",          u"StartInstantMeeting",   u"StartVideoMeeting", u"StartGroupSharing",
    u"InstantMeetingGallery", u"CheckForUpdate",        u"OpenLogFolder",     u"About"};

// Kept at file level for two reasons: the override takes an address, which stays valid here, and
// the lambdas of the cases can use the values without capturing them.
const uint64_t kSharing = 0x100;
const uint64_t kNoSharing = 0;

class VisibilityTest : public ShellTest, public ::testing::WithParamInterface<VisibilityCase> {
 protected:
  void TearDown() override {
    // The override is global and would otherwise reach the next test. It goes before the base
    // class ends the session.
    SetClientCapabilitiesOverride(nullptr);
    ShellTest::TearDown();
  }
};

TEST_P(VisibilityTest, CommandsShowByAccountsClientAndSettings) {
  // Allows the write below HKEY_LOCAL_MACHINE that one of the cases makes.
  jvxwin::SetSettingBool("isAdmin", true);
  // The order counts: sharing is on by default, then the case may change it or write its settings,
  // and DataInit at last reads the outcome.
  SetClientCapabilitiesOverride(&kSharing);
  GetParam().pfnSetUp();
  m_pGlobal->DataInit();
  // Blanks around the list and around the name make whole words of the names. Without them
  // "SchedulePAC" would be found in "SchedulePAC1", and a hidden command would be expected to
  // show.
  const std::u16string strVisible = std::u16string(u" ") + GetParam().szVisible + u" ";
  for (const char16_t* szCommand : kAllCommands) {
    const bool bExpected =
        strVisible.find(u" " + std::u16string(szCommand) + u" ") != std::u16string::npos;
    EXPECT_EQ(Visible((u"tvExpCmd" + std::u16string(szCommand)).c_str()), bExpected)
        << jvxwin::Utf16ToUtf8(szCommand);
  }
}

// No case has an account, so the audio-conference commands are missing throughout, as is the log
// folder. Disabling instant meetings, by the user's value 1 or the machine's value 2, also takes
// away video, group sharing, the gallery and the update check. The other two cases remove one
// command each.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    VisibilityTest,
    ::testing::Values(
        VisibilityCase{"Defaults", [] {},
                       u"ScheduleMeeting ScheduleOnlineMeeting StartInstantMeeting "
                       u"StartVideoMeeting StartGroupSharing InstantMeetingGallery "
                       u"CheckForUpdate About"},
        VisibilityCase{"DisabledForTheUser",
                       [] {
                         RegWriteDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\OutlookPlugin",
                                       u"disableInstantMeeting", 1);
                       },
                       u"ScheduleMeeting ScheduleOnlineMeeting About"},
        VisibilityCase{"DisabledForTheMachine",
                       [] {
                         RegWriteDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\OutlookPlugin",
                                       u"disableInstantMeeting", 2);
                       },
                       u"ScheduleMeeting ScheduleOnlineMeeting About"},
        VisibilityCase{"NoSharing", [] { SetClientCapabilitiesOverride(&kNoSharing); },
                       u"ScheduleMeeting ScheduleOnlineMeeting StartInstantMeeting "
                       u"StartVideoMeeting InstantMeetingGallery CheckForUpdate About"},
        VisibilityCase{"AutoUpdateOff",
                       [] {
                         RegWriteDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\OutlookPlugin",
                                       u"autoUpdate", 0);
                       },
                       u"ScheduleMeeting ScheduleOnlineMeeting StartInstantMeeting "
                       u"StartVideoMeeting StartGroupSharing InstantMeetingGallery About"}),
    [](const ::testing::TestParamInfo<VisibilityCase>& info) { return info.param.szName; });

TEST_F(ShellTest, AccountsDecideTheAudioConferenceCommands) {
  struct Case {
    int nAccounts;
    bool bPac, bPac1, bPac2;
  };
  // One account shows the plain command. With two it gives way to the numbered ones, so the plain
  // and the numbered commands are not seen together.
  for (const Case& c :
       {Case{0, false, false, false}, Case{1, true, false, false}, Case{2, false, true, true}}) {
    sch::pb::Response response = sch::SamplePacResponse();
    // Accounts are dropped from the end until the wanted number is left, so the first ones stay.
    while (response.pacinfo().accounts_size() > c.nAccounts) {
      response.mutable_pacinfo()->mutable_accounts()->RemoveLast();
    }
    m_pFake->SetUserConfig(UserConfig("{}", sch::ToBase64(response)));
    m_pGlobal->DataInit();
    EXPECT_EQ(Visible(u"tvExpCmdSchedulePAC"), c.bPac) << c.nAccounts;
    EXPECT_EQ(Visible(u"tvExpCmdSchedulePAC1"), c.bPac1) << c.nAccounts;
    EXPECT_EQ(Visible(u"tvExpCmdSchedulePAC2"), c.bPac2) << c.nAccounts;
  }
}

// The user configuration with the first nAccounts audio-conference accounts of the sample.
std::u16string ConfigWithAccounts(int nAccounts) {
  sch::pb::Response response = sch::SamplePacResponse();
  // This shortens the sample's list and cannot lengthen it: asking for more accounts than the
  // sample has gives those it has.
  while (response.pacinfo().accounts_size() > nAccounts) {
    response.mutable_pacinfo()->mutable_accounts()->RemoveLast();
  }
  return UserConfig("{}", sch::ToBase64(response));
}

// Control id to whether the window shows it: visible itself and in every container.
std::map<std::u16string, bool> ShownControls(const std::vector<mailclient::RibbonState>& vec) {
  // Holds pointers into vec, which must therefore stay unchanged while the map is in use.
  std::map<std::u16string, const mailclient::RibbonState*> byId;
  for (const mailclient::RibbonState& s : vec) {
    byId[s.control.strId] = &s;
  }
  std::map<std::u16string, bool> out;
  for (const mailclient::RibbonState& s : vec) {
    bool bShown = true;
    // Climbs from the control through its containers, and one hidden step is enough to make the
    // result false. The climb ends at a parent that is not in the list. An entry that is visible
    // by itself within a hidden menu thus counts as not shown.
    for (const mailclient::RibbonState* p = &s; p;) {
      bShown = bShown && p->bVisible;
      auto it = byId.find(p->control.strParent);
      p = it == byId.end() ? nullptr : it->second;
    }
    out[s.control.strId] = bShown;
  }
  return out;
}

// Every shown split button and menu holds a shown entry.
void ExpectNoEmptyDropDown(const std::vector<mailclient::RibbonState>& vec, const char* szWhere) {
  const std::map<std::u16string, bool> shown = ShownControls(vec);
  for (const mailclient::RibbonState& s : vec) {
    // A drop-down that the user does not see may be empty, so hidden ones are passed over.
    if ((s.control.strKind != "splitButton" && s.control.strKind != "menu") ||
        !shown.at(s.control.strId)) {
      continue;
    }
    // Looks at direct children and takes their effective state, not their own flag.
    const bool bEntry = std::any_of(vec.begin(), vec.end(), [&](const mailclient::RibbonState& c) {
      return c.control.strParent == s.control.strId && shown.at(c.control.strId);
    });
    EXPECT_TRUE(bEntry) << szWhere << ": " << jvxwin::Utf16ToUtf8(s.control.strId)
                        << " is shown without a shown entry";
  }
}

// A copy of a saved picture where JVX_KEEP_PICTURES asks for one, for a person to look at.
void KeepPicture(const std::string& strOutput) {
  // Without the variable the function still checks that a picture was reported, and then returns.
  const char* szKeep = std::getenv("JVX_KEEP_PICTURES");
  const size_t at = strOutput.find("picture ");
  ASSERT_NE(at, std::string::npos) << strOutput;
  if (!szKeep) {
    return;
  }
  std::string strPath = strOutput.substr(at + 8);
  strPath = strPath.substr(0, strPath.find('\n'));
  // Errors of the copy go into ec and are ignored: a picture that cannot be kept is no reason for
  // the test to fail.
  std::error_code ec;
  std::filesystem::create_directories(szKeep, ec);
  std::filesystem::copy_file(
      strPath, std::filesystem::path(szKeep) / std::filesystem::path(strPath).filename(),
      std::filesystem::copy_options::overwrite_existing, ec);
}

TEST_F(ShellTest, NoDropDownIsShownWithoutAnEntryAtAnyNumberOfAccounts) {
  for (int nAccounts : {0, 1, 2}) {
    SCOPED_TRACE(nAccounts);
    m_pFake->SetUserConfig(ConfigWithAccounts(nAccounts));
    m_pGlobal->DataInit();
    mailclient::CCore& core = m_pClient->Core();
    ExpectNoEmptyDropDown(
        m_pClient->Addins().Show(static_cast<_Explorer*>(core.ActiveExplorer()), kRibbonIdExplorer),
        "explorer");
    const int64_t nId = NewItem("appointment", "accounts");
    Run("open " + std::to_string(nId));
    auto* pItem = core.ItemFor(nId);
    ASSERT_NE(pItem, nullptr);
    // The item has its inspector while its window is open, so this depends on the open command
    // above.
    ASSERT_NE(pItem->m_pInspector, nullptr);
    ExpectNoEmptyDropDown(m_pClient->Addins().Show(static_cast<_Inspector*>(pItem->m_pInspector),
                                                   kRibbonIdAppointment),
                          "appointment");
    const std::string strN = std::to_string(nAccounts);
    KeepPicture(Output("picture explorer accounts-" + strN + "-explorer.svg"));
    KeepPicture(Output("picture inspector " + std::to_string(nId) + " accounts-" + strN +
                       "-appointment.svg"));
    // Closes the window without saving, so that the next round does not begin with this one's
    // window.
    Run("close " + std::to_string(nId) + " discard");
  }
}

// The user cannot click what the ribbon hides: the click fails and names the hidden control.
TEST_F(ShellTest, AClickOnAHiddenControlFailsAndNamesIt) {
  struct Case {
    int nAccounts;
    const char* szControl;
    const char* szHidden;  // null: the click goes through
  };
  // The plain command is hidden with no account and with two, the numbered ones with a single
  // account. In the last case two accounts show the second numbered command, and the click goes
  // through.
  for (const Case& c : {Case{0, "tvExpCmdSchedulePAC", "tvExpCmdSchedulePAC"},
                        Case{2, "tvExpCmdSchedulePAC", "tvExpCmdSchedulePAC"},
                        Case{1, "tvExpCmdSchedulePAC1", "tvExpCmdSchedulePAC1"},
                        Case{1, "tvExpCmdSchedulePAC2", "tvExpCmdSchedulePAC2"},
                        Case{2, "tvExpCmdSchedulePAC2", nullptr}}) {
    SCOPED_TRACE(c.szControl);
    m_pFake->SetUserConfig(ConfigWithAccounts(c.nAccounts));
    m_pGlobal->DataInit();
    std::vector<std::string> words;
    std::string error;
    // The words go to the client directly, as its result must be seen: false is what the test
    // wants for a hidden control.
    ASSERT_TRUE(
        mailclient::SplitCommandLine(std::string("click explorer ") + c.szControl, &words, &error));
    m_out.str("");
    EXPECT_EQ(m_pClient->Run(words), c.szHidden == nullptr) << m_out.str();
    if (c.szHidden) {
      EXPECT_NE(m_out.str().find(std::string(c.szHidden) + " is hidden"), std::string::npos)
          << m_out.str();
      // The refused click must not leave a type behind, or the next window opened for any reason
      // would take it up.
      EXPECT_EQ(g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_NONE);
    } else {
      // The click that went through opened a window, whose command is posted and not yet run;
      // closing the window ends the round.
      EXPECT_EQ(g_pApptEventsMan->PostedPreCommand(), Jvx::CStringT<char16_t>(u"SchedulePAC2"));
      Run("close active discard");
    }
  }
}

// Accounts learnt while an appointment window is open reach its ribbon at the next query.
TEST_F(ShellTest, AnOpenAppointmentWindowShowsAccountsLearntLater) {
  struct Case {
    int nAccounts;
    bool bPac, bPac1, bPac2;
  };
  for (const Case& c :
       {Case{0, false, false, false}, Case{1, true, true, false}, Case{2, true, true, true}}) {
    SCOPED_TRACE(c.nAccounts);
    m_pFake->SetUserConfig(ConfigWithAccounts(0));
    m_pGlobal->DataInit();
    const int64_t nId = NewItem("appointment", "later");
    Run("open " + std::to_string(nId));
    // The configuration changes after the window opened, and DataInit is not called. The ribbon's
    // own query has to bring the accounts in.
    m_pFake->SetUserConfig(ConfigWithAccounts(c.nAccounts));
    auto* pItem = m_pClient->Core().ItemFor(nId);
    ASSERT_NE(pItem, nullptr);
    const std::map<std::u16string, bool> shown = ShownControls(m_pClient->Addins().Show(
        static_cast<_Inspector*>(pItem->m_pInspector), kRibbonIdAppointment));
    // The menu and its first entry appear with one account, the second entry with two. This
    // differs from the explorer, where the plain command is replaced.
    EXPECT_EQ(shown.at(u"tvAptCmdPAC"), c.bPac);
    EXPECT_EQ(shown.at(u"tvAptCmdpac1"), c.bPac1);
    EXPECT_EQ(shown.at(u"tvAptCmdpac2"), c.bPac2);
    EXPECT_TRUE(shown.at(u"tvAptCmdAdd"));
    Run("close " + std::to_string(nId) + " discard");
  }
}

TEST_F(ShellTest, ShortIdsAreTakenWholeAndNamesInAnyCase) {
  // The prefix is cut by length: from 9 characters on the first 8 go, so "tvExpCmdX" gives "X". An
  // id of exactly 8, such as the bare prefix, is kept whole, like the shorter "About".
  EXPECT_EQ(calbridge::CToviExp::GetControlId(u"tvExpCmd"), Jvx::CStringT<char16_t>(u"tvExpCmd"));
  EXPECT_EQ(calbridge::CToviExp::GetControlId(u"About"), Jvx::CStringT<char16_t>(u"About"));
  EXPECT_EQ(calbridge::CToviExp::GetControlId(u"tvExpCmdX"), Jvx::CStringT<char16_t>(u"X"));
  EXPECT_FALSE(Visible(u"tvExpCmdopenlogfolder"));
  ResetFakeCalls();
  // Ids of up to 8 characters name no command; a short id does not fault.
  Click(u"About");
  Click(u"");
  Click(u"tvExpCmd");
  EXPECT_EQ(FakeCalls(), "");
  // The first 8 characters are dropped without a look at what they are, and the rest is compared
  // without case: "ABOUT" runs the command.
  Click(u"12345678ABOUT");
  EXPECT_EQ(FakeCalls(), "About");
}

TEST_F(ShellTest, InstantMeetingCommandsReachTheSchedulingServer) {
  ResetFakeCalls();
  Run("click explorer tvExpCmdStartVideoMeeting");
  // Hidden without the client's sharing capability: its action through the ribbon object.
  Click(u"tvExpCmdStartGroupSharing");
  Click(u"tvExpCmdStartInstantMeeting");
  Run("click explorer tvExpCmdAbout");
  Click(u"tvExpCmdInstantMeetingGallery");
  // Video and the plain instant meeting both send 3, group sharing sends 4. The gallery holds
  // other commands and makes no call of its own, so the list ends with "About".
  EXPECT_EQ(FakeCalls(), "Start:3,Start:4,Start:3,About");
}

TEST_F(ShellTest, TheLogFolderCommandOpensThePluginsDataFolder) {
  // A standard user's open goes straight to the shell.
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", false));
  Click(u"tvExpCmdOpenLogFolder");
  const std::vector<std::string> lines = jvxwin::ShellLog();
  // Exactly one line: the folder is opened once, with no detour through another process.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Tovi Plugin"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("KOP-"), std::string::npos) << lines[0];
}

// ---------------------------------------------------------------------------------------------
// The new meeting window.

TEST_F(ShellTest, TheShortcutOpensAMeetingRequestWithThePendingType) {
  // Selects an hour in the calendar, which the new meeting is to take.
  Run("slot \"2030-03-04 10:00\" \"2030-03-04 11:00\"");
  const std::string out = Output("click explorer tvExpCmdScheduleMeeting");
  EXPECT_NE(out.find("new meeting request"), std::string::npos) << out;
  // The window's Open turned the pending type into the pre-command, once.
  EXPECT_EQ(g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_NONE);
  EXPECT_EQ(std::u16string(g_pApptEventsMan->PostedPreCommand().c_str()), u"toToviMeeting");
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
  // Posted, not run yet: the timer delivers it to the ribbon object, which commits once.
  EXPECT_EQ(Count(m_pFake->SchedulerCallNames(), "Commit"), 0u);
  Run("wait 20");
  EXPECT_TRUE(g_pApptEventsMan->PostedPreCommand().IsEmpty());
  EXPECT_EQ(Count(m_pFake->SchedulerCallNames(), "Commit"), 1u) << m_pFake->SchedulerCallNames();
  // Long after the first commit the count must still be 1, so the posted command was used up and
  // not repeated.
  Run("wait 50");
  EXPECT_EQ(Count(m_pFake->SchedulerCallNames(), "Commit"), 1u) << m_pFake->SchedulerCallNames();
  // Another window opened afterwards gets no pre-command of its own.
  const int64_t nSecond = NewItem("appointment", "second");
  Run("open " + std::to_string(nSecond));
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 2u);
  EXPECT_EQ(g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_NONE);
  EXPECT_TRUE(g_pApptEventsMan->PostedPreCommand().IsEmpty());
  Run("wait 50");
  EXPECT_EQ(Count(m_pFake->SchedulerCallNames(), "Commit"), 1u) << m_pFake->SchedulerCallNames();
}

// What a case changes before the click: the language of the user interface, whether the keyboard
// shortcut is already taken, and whether the calendar is the folder on display.
struct CreateItemCase {
  const char* szName;
  bool bFrench;
  bool bKeyTaken;
  bool bCalendar;
};
std::ostream& operator<<(std::ostream& os, const CreateItemCase& c) {
  return os << c.szName;
}

class NewMeetingTest : public ShellTest, public ::testing::WithParamInterface<CreateItemCase> {};

TEST_P(NewMeetingTest, CreatedItemsTakeTheCalendarSelection) {
  if (GetParam().bFrench) {
    // 0x040C is the Windows language id of French (France).
    jvxwin::SetSettingInt("uiLanguage", 0x040C);
  }
  if (GetParam().bKeyTaken) {
    // Takes Ctrl+Shift+Q (0x51 is the key Q) before the add-in can, under the id 7 by which it is
    // given back at the end.
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_SHIFT, 0x51));
  }
  Run("slot \"2030-03-04 10:00\" \"2030-03-04 11:30\"");
  if (!GetParam().bCalendar) {
    Run("folder Inbox");
  }
  // Two accounts show the command.
  m_pFake->SetUserConfig(ConfigWithAccounts(2));
  m_pGlobal->DataInit();
  const std::string out = Output("click explorer tvExpCmdSchedulePAC2");
  // The client reports "new meeting request" when its own shortcut made the item. The text must be
  // missing here, since the add-in has to create the item itself.
  EXPECT_EQ(out.find("new meeting request"), std::string::npos) << out;
  // The item the add-in created is the one attached at its window's open.
  ASSERT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
  EXPECT_EQ(std::u16string(g_pApptEventsMan->PostedPreCommand().c_str()), u"SchedulePAC2");
  CComPtr<_Inspector> spInspector;
  m_pClient->Core().m_spApp->ActiveInspector(&spInspector);
  ASSERT_TRUE(spInspector);
  CComPtr<IDispatch> spItem;
  spInspector->get_CurrentItem(&spItem);
  CComQIPtr<_AppointmentItem> spAppt(spItem.p);
  ASSERT_TRUE(spAppt);
  OlMeetingStatus status = olNonMeeting;
  spAppt->get_MeetingStatus(&status);
  EXPECT_EQ(status, olMeeting);
  LONG nMinutes = 0;
  spAppt->get_Duration(&nMinutes);
  // The selection runs from 10:00 to 11:30, which is 90 minutes. Outside the calendar the
  // selection must not be used, so the duration has to be something else.
  EXPECT_EQ(nMinutes == 90, GetParam().bCalendar);
  if (GetParam().bKeyTaken) {
    UnregisterHotKey(nullptr, 7);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    NewMeetingTest,
    ::testing::Values(CreateItemCase{"French", true, false, true},
                      CreateItemCase{"ShortcutTaken", false, true, true},
                      CreateItemCase{"FrenchOutsideTheCalendar", true, false, false}),
    [](const ::testing::TestParamInfo<CreateItemCase>& info) { return info.param.szName; });

TEST_F(ShellTest, WithOnlineMeetingsByDefaultThePendingTypeWaits) {
  RegWriteDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Office\\16.0\\Outlook\\Options\\Calendar",
                u"OnlineMeetings_EnabledByDefault", 1);
  // With this option set the client's windows do not use up the pending type when they open. It
  // stays, no command is posted, and the unrelated appointment opened next leaves it alone as
  // well.
  Run("click explorer tvExpCmdScheduleMeeting");
  EXPECT_EQ(g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_ONLINE_MEETING);
  EXPECT_TRUE(g_pApptEventsMan->PostedPreCommand().IsEmpty());
  const int64_t nOther = NewItem("appointment", "later");
  Run("open " + std::to_string(nOther));
  EXPECT_EQ(g_pApptEventsMan->GetPendingScheduleType(), AUTO_SCHEDULE_ONLINE_MEETING);
}

// Both properties are on the item before its window opens, because the open is where the add-in
// decides. An item marked as made by the client that already has a key gets the update command
// instead of the one that creates a meeting.
TEST_F(ShellTest, AMeetingTheClientMadeGetsTheUpdateCommand) {
  const int64_t nId = NewItem("meeting", "made by the client");
  Run("userprop " + std::to_string(nId) + " kSrc client");
  Run("userprop " + std::to_string(nId) + " toviMeetingKey 123456789");
  Run("open " + std::to_string(nId));
  EXPECT_EQ(std::u16string(g_pApptEventsMan->PostedPreCommand().c_str()), u"updateToviMeeting");
}

TEST_F(ShellTest, ReceivedMeetingsAreNotAttached) {
  // In Outlook's numbering 3 is a received meeting and 7 a received one that was cancelled.
  for (int nStatus : {3, 7}) {
    const int64_t nId = NewItem("meeting", "received");
    Run("set " + std::to_string(nId) + " status " + std::to_string(nStatus));
    Run("open " + std::to_string(nId));
  }
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 0u);
  const int64_t nOwn = NewItem("meeting", "own");
  Run("open " + std::to_string(nOwn));
  // Opening the same item a second time must not attach it again.
  Run("open " + std::to_string(nOwn));
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Keeping and releasing the objects of appointments.

class ReleaseTest : public ShellTest {
 protected:
  void SetUp() override {
    // The clock is switched before the shell starts and switched back after it ended, so that no
    // timer of the add-in begins on one clock and ends on the other. The waits in these tests are
    // exact for that reason.
    jvxwin::UseVirtualClock(true);
    ShellTest::SetUp();
  }
  void TearDown() override {
    ShellTest::TearDown();
    jvxwin::UseVirtualClock(false);
  }
};

TEST_F(ReleaseTest, AClickInTheNewWindowDropsItsWaitingPreCommand) {
  ResetFakeCalls();
  Run("click explorer tvExpCmdScheduleMeeting");
  ASSERT_EQ(g_pApptEventsMan->PostedPreCommand(), Jvx::CStringT<char16_t>(u"toToviMeeting"));
  // The user is quicker than the timer. The click commits the meeting, and the waiting command,
  // which would commit it again, must go. After the wait there is still a single commit.
  Run("click inspector active tvAptCmdAdd");
  EXPECT_TRUE(g_pApptEventsMan->PostedPreCommand().IsEmpty());
  Run("wait 100");
  EXPECT_EQ(Count(FakeCalls(), "Commit"), 1u) << FakeCalls();
}

TEST_F(ReleaseTest, ASelectedItemStaysAndAFolderSwitchReleasesTheOthers) {
  const int64_t nId = NewItem("appointment", "kept");
  Run("save " + std::to_string(nId));
  Run("open " + std::to_string(nId));
  // The item is selected before its window closes, so there is no moment at which neither a window
  // nor the selection keeps it.
  Run("select " + std::to_string(nId));
  Run("close " + std::to_string(nId));
  Run("wait 1500");
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
  Run("select");
  Run("folder Inbox");
  // The release comes with a delay that starts at the folder switch: after 999 the item is still
  // attached, after 999 + 2 = 1001 it is gone.
  Run("wait 999");
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
  Run("wait 2");
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 0u);
}

TEST_F(ReleaseTest, OpeningASeriesReleasesItsClosedOccurrencesOnly) {
  const int64_t nA = NewItem("meeting", "series A");
  const int64_t nB = NewItem("meeting", "series B");
  const std::string a = std::to_string(nA), b = std::to_string(nB);
  Run("set " + a + " start \"2030-03-04 10:00\"");
  Run("recur " + a + " weekly days=mo count=5");
  Run("save " + a);
  Run("set " + b + " start \"2030-03-05 10:00\"");
  Run("recur " + b + " weekly days=tu count=5");
  Run("save " + b);
  // Opens and closes the second occurrence of each series, then leaves the third of series A open.
  // Together with the check below this gives three attached items, two of them without a window.
  Run("open " + a + "@2030-03-11");
  Run("close " + a + "@2030-03-11 discard");
  Run("open " + b + "@2030-03-12");
  Run("close " + b + "@2030-03-12 discard");
  Run("open " + a + "@2030-03-18");
  ASSERT_EQ(g_pApptEventsMan->AttachedCount(), 3u);
  const auto occurrence = [&](int64_t nId, int nWeeks) {
    CComPtr<RecurrencePattern> spPattern;
    EXPECT_EQ(Item(nId)->GetRecurrencePattern(&spPattern), S_OK);
    DATE dtStart = 0;
    Item(nId)->get_Start(&dtStart);
    CComPtr<_AppointmentItem> spOcc;
    // A DATE counts in days, so 7 a week leads from the start of the series to the wanted
    // occurrence. For series A, starting on 4 March, one week gives the 11th and two give the
    // 18th.
    EXPECT_EQ(spPattern->GetOccurrence(dtStart + 7 * nWeeks, &spOcc), S_OK);
    return spOcc;
  };
  const CComPtr<_AppointmentItem> spClosedA = occurrence(nA, 1);
  const CComPtr<_AppointmentItem> spClosedB = occurrence(nB, 1);
  const CComPtr<_AppointmentItem> spOpenA = occurrence(nA, 2);
  // The three are confirmed as attached beforehand, so that the later answers show a change and
  // not a failed lookup.
  ASSERT_TRUE(g_pApptEventsMan->IsApptAttached(spClosedA));
  ASSERT_TRUE(g_pApptEventsMan->IsApptAttached(spClosedB));
  ASSERT_TRUE(g_pApptEventsMan->IsApptAttached(spOpenA));
  // The series' window: its closed occurrence goes; the other series' and the open one stay.
  Run("open " + a);
  EXPECT_FALSE(g_pApptEventsMan->IsApptAttached(spClosedA));
  EXPECT_TRUE(g_pApptEventsMan->IsApptAttached(spClosedB));
  EXPECT_TRUE(g_pApptEventsMan->IsApptAttached(spOpenA));
  EXPECT_TRUE(g_pApptEventsMan->IsApptAttached(Item(nA)));
  // Three were attached, the closed occurrence of A went and the series itself came, so it is
  // three again. The number alone would not show the exchange, hence the single checks before it.
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 3u);
}

TEST_F(ReleaseTest, ACommitWhileAPreCommandIsPostedDropsIt) {
  Run("slot \"2030-03-04 10:00\" \"2030-03-04 11:00\"");
  const int64_t nId = LastNewItem(Output("click explorer tvExpCmdScheduleMeeting"));
  ASSERT_NE(nId, 0);
  ASSERT_EQ(std::u16string(g_pApptEventsMan->PostedPreCommand().c_str()), u"toToviMeeting");
  m_pFake->ResetScheduler();
  // The item's write dispatches its commit before the pre-command's timer is due.
  Run("save " + std::to_string(nId));
  EXPECT_TRUE(g_pApptEventsMan->PostedPreCommand().IsEmpty());
  // How many commits the save makes is left open; what counts is that the wait adds none. A
  // command that had stayed posted would come due within it.
  const size_t nCommits = Count(m_pFake->SchedulerCallNames(), "Commit");
  Run("wait 100");
  EXPECT_EQ(Count(m_pFake->SchedulerCallNames(), "Commit"), nCommits)
      << m_pFake->SchedulerCallNames();
}

TEST_F(ReleaseTest, AnItemDeletedUnopenedIsAttachedOnceAndReleasedLater) {
  // With two explorers, two listeners report the deleted item, which makes a double attachment
  // possible in the first place.
  Run("explorer open");
  const int64_t nId = NewItem("appointment", "never opened");
  Run("save " + std::to_string(nId));
  Run("delete " + std::to_string(nId));
  // Both explorers saw it arrive; it was attached once.
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
  // Leaving the folder starts the delay for the release, and 1001 is just past it.
  Run("folder Calendar");
  Run("wait 1001");
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 0u);
}

TEST_F(ReleaseTest, TheCloseCheckSavesOnceWhenTheLinkWasRemoved) {
  struct Case {
    const char* szLocation;
    size_t nWrites;
  };
  // The location is compared with the stored link without regard to case, so the text in capitals
  // still holds the link and nothing is written. When the link is missing, with or without other
  // text, the close check writes the item once, even though the window is closed with discard.
  for (const Case& c :
       {Case{"Room 4; HTTPS://TOVI.COM/J/1?FROM=PLUGIN", 0}, Case{"Room 4", 1}, Case{"", 1}}) {
    const int64_t nId = NewItem("appointment", "linked");
    Run("save " + std::to_string(nId));
    Run("open " + std::to_string(nId));
    calbridge::CAppointmentService* pService =
        g_pApptEventsMan->FindApptService(static_cast<_AppointmentItem*>(Item(nId)));
    ASSERT_NE(pService, nullptr);
    // Stores the link as the bridge would, so that there is something to look for in the location.
    ASSERT_EQ(pService->StoreData(CComBSTR(u"toviMeeingLink"),
                                  CComBSTR(u"https://tovi.com/j/1?from=plugin")),
              S_OK);
    Run("set " + std::to_string(nId) + " location \"" + c.szLocation + "\"");
    const std::string out = Output("close " + std::to_string(nId) + " discard");
    EXPECT_EQ(Count(out, "event Write"), c.nWrites) << c.szLocation << "\n" << out;
  }
}

// The meeting key stored on the item as the bridge stores it.
HRESULT StoreKey(_AppointmentItem* pItem, const char16_t* szKey) {
  calbridge::CApptHelper helper(pItem);
  return helper.SetData(u"toviMeetingKey", szKey);
}

// What is open when the last main window closes, and what comes next.
struct SessionEndCase {
  const char* szName;
  bool bWindowOpen;  // an appointment window is open at the close
  enum Next { kAdd, kSave, kNewExplorer, kQuit } next;
  bool bEndedAtClose;  // the state has gone with the last main window
  bool bEndedAfter;    // the state is gone after the next step
  bool bCheckAtNext;   // the next step runs the update check
};

std::ostream& operator<<(std::ostream& os, const SessionEndCase& c) {
  return os << c.szName;
}

class SessionEndTest : public ShellTest, public ::testing::WithParamInterface<SessionEndCase> {
 protected:
  // Whether the calls (joined with ",") hold this one.
  static bool HasCall(const std::string& strCalls, const std::string& strCall) {
    // Commas around both texts make the search match whole calls: ",Commit," is not found in
    // ",CommitWithoutService,".
    return ("," + strCalls + ",").find("," + strCall + ",") != std::string::npos;
  }
  // Whether an update check ran since the last look: it stores its time, taken away here.
  bool TakeUpdateCheck() {
    // The bytes themselves are not used. That the value can be read shows that a check ran, and
    // deleting it makes the next call answer for the time after this one.
    BYTE bytes[8] = {};
    const bool bRan = RegReadBinary(HKEY_CURRENT_USER, PluginRegistryKey(), u"lastCheckVersionTime",
                                    bytes, sizeof(bytes));
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, PluginRegistryKey(), 0, KEY_SET_VALUE, &hKey) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(hKey, u"lastCheckVersionTime");
      RegCloseKey(hKey);
    }
    return bRan;
  }
  // Sends the client's quit event without stopping the client, so that the state can be examined
  // afterwards and the event be sent again.
  void Quit() { mailclient::FireEvent(m_pClient->Core().m_spApp->m_pEvents, DISPID_APP_QUIT); }
};

// Sets up an item, closes the last main window, takes one further step and then quits twice,
// looking after each stage at three signs: whether the profile proxy is there, whether an update
// check ran, and which calls the fake received. The proxy is null once the state has ended.
TEST_P(SessionEndTest, TheStateLivesWhileAnAppointmentWindowIsOpenAndEndsOnce) {
  const SessionEndCase& c = GetParam();
  const int64_t nId = NewItem("appointment", "session");
  const std::string strId = std::to_string(nId);
  Run("save " + strId);
  if (c.bWindowOpen) {
    Run("open " + strId);
  }
  if (c.next == SessionEndCase::kSave) {
    // A meeting (the scheduler keeps its key), whose save after a move commits its update.
    m_pFake->SetSchedulerKeptKey(u"987654321");
    m_pFake->SetSchedulerTexts(U16(sch::SampleMeetingText()));
    if (!c.bWindowOpen) {
      // The meeting can be made in an open window only, so a case without one opens it for the
      // purpose and closes it again, which restores the condition the case asks for.
      Run("open " + strId);
    }
    Run("click inspector " + strId + " tvAptCmdAdd");
    m_pFake->SetSchedulerKeptKey(u"");
    ASSERT_TRUE(HasCall(FakeCalls(), "Commit")) << FakeCalls();
    if (!c.bWindowOpen) {
      Run("close " + strId + " save");
    }
  }
  // No check may have run so far. The call also clears the value, so that the one after the close
  // answers for the close alone.
  ASSERT_FALSE(TakeUpdateCheck());
  Run("explorer close");
  EXPECT_EQ(g_pExpEventsMan->ExplorerCount(), 0u);
  EXPECT_EQ(m_pGlobal->GetProfileProxy() == nullptr, c.bEndedAtClose);
  // Ending the session is what runs the update check, so both happen at the same stage.
  EXPECT_EQ(TakeUpdateCheck(), c.bEndedAtClose);
  ResetFakeCalls();
  switch (c.next) {
    case SessionEndCase::kAdd:
    case SessionEndCase::kSave: {
      if (!c.bWindowOpen) {
        Run("open " + strId);
      }
      // The scheduling module's service is there to commit to, and the save goes through.
      if (c.next == SessionEndCase::kAdd) {
        Run("click inspector " + strId + " tvAptCmdAdd");
      } else {
        // Moves the meeting, so that the save has a change to commit.
        Run("set " + strId + " start \"2030-03-04 10:00\"");
        const std::string out = Output("save " + strId);
        EXPECT_EQ(out.find("save cancelled"), std::string::npos) << out;
      }
      EXPECT_TRUE(HasCall(FakeCalls(), "Commit")) << FakeCalls();
      EXPECT_FALSE(HasCall(FakeCalls(), "CommitWithoutService")) << FakeCalls();
      break;
    }
    case SessionEndCase::kNewExplorer:
      Run("explorer open");
      EXPECT_EQ(ExplorerControl("tvExpCmdScheduleMeeting"), "visible");
      break;
    case SessionEndCase::kQuit:
      Quit();
      break;
  }
  EXPECT_EQ(m_pGlobal->GetProfileProxy() == nullptr, c.bEndedAfter);
  EXPECT_EQ(m_pGlobal->IsSessionEnded(), c.bEndedAfter);
  EXPECT_EQ(TakeUpdateCheck(), c.bCheckAtNext);
  // A state taken up again after an end made a new profile object.
  EXPECT_EQ(HasCall(FakeCalls(), "Advise"), c.bEndedAtClose && !c.bEndedAfter) << FakeCalls();
  // The client's quit ends what is left, once.
  Quit();
  Quit();
  EXPECT_EQ(m_pGlobal->GetProfileProxy(), nullptr);
  // The quit runs a check if there was still a state to end. After a case that had already ended
  // it, none may follow.
  EXPECT_EQ(TakeUpdateCheck(), !c.bEndedAfter);
}

// Without an appointment window the state ends at the close, and a later window or explorer takes
// it up again. With one it lasts through the close, so no check runs there. Quitting afterwards
// then ends it and runs the check, whereas "NothingThenQuit" has had its check at the close and
// gets no second one.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SessionEndTest,
    ::testing::Values(
        SessionEndCase{"NothingThenAdd", false, SessionEndCase::kAdd, true, false, false},
        SessionEndCase{"NothingThenSave", false, SessionEndCase::kSave, true, false, false},
        SessionEndCase{"NothingThenMainWindow", false, SessionEndCase::kNewExplorer, true, false,
                       false},
        SessionEndCase{"NothingThenQuit", false, SessionEndCase::kQuit, true, true, false},
        SessionEndCase{"WindowThenAdd", true, SessionEndCase::kAdd, false, false, false},
        SessionEndCase{"WindowThenSave", true, SessionEndCase::kSave, false, false, false},
        SessionEndCase{"WindowThenMainWindow", true, SessionEndCase::kNewExplorer, false, false,
                       false},
        SessionEndCase{"WindowThenQuit", true, SessionEndCase::kQuit, false, true, true}),
    [](const ::testing::TestParamInfo<SessionEndCase>& info) { return info.param.szName; });

}  // namespace
}  // namespace calbridgetest

namespace calbridgetest {
namespace {

// ---------------------------------------------------------------------------------------------
// Deleting.

struct DeleteCase {
  const char* szName;
  const char* szRecipients;  // "recipient" commands after the item id, separated by "|"
  HRESULT hrDelete;
  bool bCancelled;
  size_t nDeletes;
};
std::ostream& operator<<(std::ostream& os, const DeleteCase& c) {
  return os << c.szName;
}

class DeleteTest : public ShellTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, BeforeDeleteDeletesTheMeetingOfAnAppointmentWithoutAttendees) {
  Run("owner \"Dana Organizer\" dana@tovi.test");
  const int64_t nId = NewItem("meeting", "to delete");
  const std::string strId = std::to_string(nId);
  std::string strRecipients = GetParam().szRecipients;
  // Splits the list at each "|". For "A|B" the first round takes "A" and goes on at 2; the second
  // finds no bar, takes the rest and leaves the loop. An empty list skips the loop, so the meeting
  // has no recipient.
  for (size_t at = 0; !strRecipients.empty();) {
    const size_t bar = strRecipients.find('|', at);
    Run("recipient " + strId + " " + strRecipients.substr(at, bar - at));
    if (bar == std::string::npos) {
      break;
    }
    at = bar + 1;
  }
  ASSERT_EQ(StoreKey(Item(nId), u"987654321"), S_OK);
  Run("save " + strId);
  // The item is opened and closed once so that the add-in has attached to it before the delete
  // comes.
  Run("open " + strId);
  Run("close " + strId + " discard");
  ResetFakeCalls();
  m_pFake->SetDeleteResult(GetParam().hrDelete);
  const std::string out = Output("delete " + strId);
  EXPECT_EQ(out.find("delete cancelled") != std::string::npos, GetParam().bCancelled) << out;
  EXPECT_EQ(Count(FakeCalls(), "Delete"), GetParam().nDeletes) << FakeCalls() << "\n" << out;
}

// When the scheduler cannot delete the meeting, the client's own delete is cancelled, so the item
// is not lost while its meeting goes on. An organizer listed as the sole recipient counts as
// having no attendees.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    DeleteTest,
    ::testing::Values(
        DeleteCase{"NoRecipient", "", S_OK, false, 1},
        DeleteCase{"NoRecipientFailing", "", E_FAIL, true, 1},
        DeleteCase{"OnlyTheOrganizer", "\"Dana Organizer <dana@tovi.test>\" organizer", S_OK, false,
                   1},
        // BeforeDelete leaves it alone; the item arriving in Deleted Items deletes the meeting.
        DeleteCase{"TwoAttendees", "\"Ann <ann@tovi.test>\"|\"Bob <bob@tovi.test>\"", S_OK, false,
                   1}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.szName; });

TEST_F(ShellTest, WritingACancelledMeetingDeletesItAndAFailureCancelsTheWrite) {
  for (HRESULT hr : {S_OK, E_FAIL}) {
    const int64_t nId = NewItem("meeting", "cancelled");
    const std::string strId = std::to_string(nId);
    ASSERT_EQ(StoreKey(Item(nId), u"55555"), S_OK);
    Run("save " + strId);
    Run("open " + strId);
    // 5 is Outlook's status for a cancelled meeting. It is set after the item was saved and
    // opened, so the next write is the one that notices it.
    Run("set " + strId + " status 5");
    ResetFakeCalls();
    m_pFake->SetDeleteResult(hr);
    const std::string out = Output("save " + strId);
    // The write follows the scheduler's answer: it goes through on S_OK and is cancelled on
    // E_FAIL. In both rounds the meeting is deleted with one call.
    EXPECT_EQ(out.find("save cancelled") != std::string::npos, FAILED(hr)) << out;
    EXPECT_EQ(FakeCalls(), "Delete");
  }
}

// On the virtual clock, as the release tests.
using DeleteDuringDetachTest = ReleaseTest;

TEST_F(DeleteDuringDetachTest, AnItemBeingDeletedIsNotReleasedUnderTheScheduler) {
  const int64_t nId = NewItem("meeting", "deleted unopened");
  ASSERT_EQ(StoreKey(Item(nId), u"4242"), S_OK);
  Run("save " + std::to_string(nId));
  // The folder switch posts the detach; the scheduler's wait dialog runs past it.
  Run("folder Inbox");
  ResetFakeCalls();
  // Longer than the delay of the release, which lies at about 1000, so the posted detach comes due
  // while the scheduler is still at work on the item.
  m_pFake->SetDeleteWait(1500);
  const std::string out = Output("delete " + std::to_string(nId));
  EXPECT_EQ(out.find("cancelled"), std::string::npos) << out;
  EXPECT_EQ(FakeCalls(), "Delete");
  // Kept through the call, released by the detach posted again.
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 1u);
  m_pFake->SetDeleteWait(0);
  Run("wait 1001");
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 0u);
}

TEST_F(ShellTest, AReceivedMeetingArrivingInDeletedItemsIsNotAttached) {
  const int64_t nId = NewItem("meeting", "received");
  // A received meeting belongs to someone else's calendar entry, so its arrival among the deleted
  // items must not attach it.
  Run("set " + std::to_string(nId) + " status 3");
  Run("save " + std::to_string(nId));
  Run("delete " + std::to_string(nId));
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 0u);
}

}  // namespace
}  // namespace calbridgetest

namespace calbridgetest {
namespace {

// The size a window has before it opens and the size expected afterwards.
struct WindowSizeCase {
  LONG nWidth, nHeight;
  LONG nWidthAfter, nHeightAfter;
};
std::ostream& operator<<(std::ostream& os, const WindowSizeCase& c) {
  return os << c.nWidth << "x" << c.nHeight;
}

class WindowSizeTest : public ShellTest, public ::testing::WithParamInterface<WindowSizeCase> {};

TEST_P(WindowSizeTest, ASmallScheduleWindowIsEnlarged) {
  const int64_t nId = NewItem("meeting", "sized");
  CComPtr<_Inspector> spInspector;
  // Asks for the window object before the window is shown, so that the size can be set first and
  // read back from the same object.
  ASSERT_EQ(Item(nId)->GetInspector(&spInspector), S_OK);
  ASSERT_TRUE(spInspector);
  spInspector->put_Width(GetParam().nWidth);
  spInspector->put_Height(GetParam().nHeight);
  // Marks the next window as a schedule window without a click, so that the open below finds the
  // small size and the pending type together.
  g_pApptEventsMan->SetPendingScheduleType(AUTO_SCHEDULE_ONLINE_MEETING);
  Run("open " + std::to_string(nId));
  LONG nWidth = 0;
  LONG nHeight = 0;
  spInspector->get_Width(&nWidth);
  spInspector->get_Height(&nHeight);
  EXPECT_EQ(nWidth, GetParam().nWidthAfter);
  EXPECT_EQ(nHeight, GetParam().nHeightAfter);
}

// One side that is too small changes both: 390 is too narrow, and the height goes from 700 down to
// 600 with it. 450 is too low, while 400 by 500 is large enough and stays as it is.
INSTANTIATE_TEST_SUITE_P(Cases,
                         WindowSizeTest,
                         ::testing::Values(WindowSizeCase{800, 450, 800, 600},
                                           WindowSizeCase{390, 700, 800, 600},
                                           WindowSizeCase{400, 500, 400, 500}));

}  // namespace
}  // namespace calbridgetest

namespace calbridgetest {
namespace {

// A ribbon control of a window the client does not have: an inspector showing a mail item, or
// some other context.
class CMailItemStub : public jvxwin::CComObjectRoot,
                      public jvxwin::IDispatchImpl<CMailItemStub, _MailItem> {
 public:
  // Answers for the mail item and for IDispatch, the interface under which Make asks for the
  // object.
  JVX_BEGIN_COM_MAP(CMailItemStub)
  JVX_COM_INTERFACE_ENTRY(_MailItem)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, _MailItem)
  JVX_END_COM_MAP()
  JVX_BEGIN_DISPATCH_MAP(CMailItemStub)
  JVX_END_DISPATCH_MAP()
  virtual ~CMailItemStub() = default;
  STDMETHODIMP get_Subject(BSTR* p) override {
    *p = SysAllocString(u"mail");
    return S_OK;
  }
};

class CInspectorStub : public jvxwin::CComObjectRoot,
                       public jvxwin::IDispatchImpl<CInspectorStub, _Inspector> {
 public:
  JVX_BEGIN_COM_MAP(CInspectorStub)
  JVX_COM_INTERFACE_ENTRY(_Inspector)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, _Inspector)
  JVX_END_COM_MAP()
  JVX_BEGIN_DISPATCH_MAP(CInspectorStub)
  JVX_END_DISPATCH_MAP()
  virtual ~CInspectorStub() = default;
  STDMETHODIMP get_Application(_Application** pp) override {
    *pp = nullptr;
    return S_OK;
  }
  // An empty m_spItem makes this an inspector that shows no item.
  STDMETHODIMP get_CurrentItem(IDispatch** pp) override { return m_spItem.CopyTo(pp); }
  STDMETHODIMP get_WordEditor(IDispatch** pp) override {
    *pp = nullptr;
    return S_OK;
  }
  // The size is answered with 0 and changes are accepted without effect, as the test is about the
  // item and not the window.
  STDMETHODIMP get_Width(LONG* p) override {
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP put_Width(LONG) override { return S_OK; }
  STDMETHODIMP get_Height(LONG* p) override {
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP put_Height(LONG) override { return S_OK; }
  STDMETHODIMP Display(VARIANT) override { return S_OK; }
  STDMETHODIMP Close(OlInspectorClose) override { return S_OK; }
  // Set by the test through the plain pointer that Make hands out.
  CComPtr<IDispatch> m_spItem;
};

class CControlStub : public jvxwin::CComObjectRoot,
                     public jvxwin::IDispatchImpl<CControlStub, IRibbonControl> {
 public:
  JVX_BEGIN_COM_MAP(CControlStub)
  JVX_COM_INTERFACE_ENTRY(IRibbonControl)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IRibbonControl)
  JVX_END_COM_MAP()
  JVX_BEGIN_DISPATCH_MAP(CControlStub)
  JVX_END_DISPATCH_MAP()
  virtual ~CControlStub() = default;
  // A real command of the appointment ribbon. Were the id unknown, the missing answer could be due
  // to the id; this way the context is what decides.
  STDMETHODIMP get_Id(BSTR* p) override {
    *p = SysAllocString(u"tvAptCmdAdd");
    return S_OK;
  }
  STDMETHODIMP get_Context(IDispatch** pp) override { return m_spContext.CopyTo(pp); }
  STDMETHODIMP get_Tag(BSTR* p) override {
    *p = nullptr;
    return S_OK;
  }
  // The window the control claims to be in; the test exchanges it from round to round.
  CComPtr<IDispatch> m_spContext;
};

template <class T>
CComPtr<IDispatch> Make(T** ppObject) {
  // Gives back the same object twice: as a plain pointer, through which its members can be set,
  // and as a counted reference that keeps it alive. The plain pointer is good for as long as the
  // reference is held. If the object could not be made, both are null.
  jvxwin::CComObject<T>* p = nullptr;
  jvxwin::CComObject<T>::CreateInstance(&p);
  *ppObject = p;
  CComPtr<IDispatch> sp;
  if (p) {
    p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sp.p));
  }
  return sp;
}

TEST_F(ShellTest, ControlsOfOtherWindowsAnswerNothing) {
  CMailItemStub* pMail = nullptr;
  CInspectorStub* pInspector = nullptr;
  CInspectorStub* pEmptyInspector = nullptr;
  CControlStub* pControl = nullptr;
  CComPtr<IDispatch> spMail = Make(&pMail);
  CComPtr<IDispatch> spInspector = Make(&pInspector);
  CComPtr<IDispatch> spEmptyInspector = Make(&pEmptyInspector);
  CComPtr<IDispatch> spControl = Make(&pControl);
  ASSERT_TRUE(spMail && spInspector && spEmptyInspector && spControl);
  // Turns the first inspector into a mail window. The second is left without an item on purpose.
  pInspector->m_spItem = spMail;
  // A mail item's inspector, an inspector without item, a context that is no window.
  for (IDispatch* pContext : {spInspector.p, spEmptyInspector.p, spMail.p}) {
    pControl->m_spContext = pContext;
    VARIANT_BOOL b = 7;
    // A foreign window is no error: both callbacks succeed, and the 7 shows that no visibility was
    // written.
    EXPECT_EQ(m_pConnector->OnGetVisible(spControl, &b), S_OK);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(m_pConnector->OnDefaultAction(spControl), S_OK);
  }
  // None of the clicks may have attached something, not even the one in a window that does show an
  // item.
  EXPECT_EQ(g_pApptEventsMan->AttachedCount(), 0u);
}

}  // namespace
}  // namespace calbridgetest
