// The global state against the built scheduling server: this program is installed beside
// copies of planDesk64.dll and koprc.dll, as the add-in's module is, and the meeting client
// runs as a process of its own, started by the scheduling server.

#include <gtest/gtest.h>
#include <json/json.h>

#include <win/module.h>
#include <win/prefix.h>

#include <planDesk/planDesk.h>

#include <string>
#include <vector>

#include "bridge/ToviUserProfileProxy.h"
#include "global/GlobalInfo.h"
#include "global/UserProfile.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

using namespace toviclient::testing;
using W = Jvx::CStringT<char16_t>;

class RealPlanDeskGlobalState : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    toviclient::CInstallOptions options;
    options.strClientVersion = "7.2.0.0";
    m_install = InstallSignedClient(options);
    ASSERT_TRUE(m_install.bOk) << m_install.strError;
    Json::Value scenario(Json::objectValue);
    scenario["account"]["id"] = "user-42";
    scenario["account"]["vanityUrl"] = "https://tovi.com/my/dana";
    scenario["account"]["accountType"] = 2;  // paid
    for (const char* szCode : {"4455667", "7788990"}) {
      Json::Value account(Json::objectValue);
      account["dialInCode"] = szCode;
      account["invitationEmail"] = std::string("Dial in: +1 555 0100, code ") + szCode;
      account["location"] = "Conference line";
      scenario["pacAccounts"].append(account);
    }
    Json::Value boss(Json::objectValue);
    boss["hostId"] = "boss-1";
    boss["email"] = "boss@example.com";
    scenario["bosses"].append(boss);
    WriteScenario(scenario);
    ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "W. Europe Standard Time"));
    ASSERT_EQ(calbridge::g_Global, nullptr);
    m_pGlobal = new calbridge::CGlobalInfo;
    calbridge::g_Global = m_pGlobal;
  }
  void TearDown() override {
    if (m_pGlobal) {
      m_pGlobal->Uninit();
    }
    calbridge::g_Global = nullptr;
    delete m_pGlobal;
    m_pGlobal = nullptr;
    if (!m_install.strProgram.empty()) {
      EndClientsStartedFrom(m_install.strProgram);
    }
  }

  // The requests of an action (6 the profile, 9 the audio-conference accounts) the client
  // received.
  static size_t Requests(int nAction) {
    size_t n = 0;
    for (const Json::Value& line : TranscriptLines("in")) {
      if (line["action"].isInt() && line["action"].asInt() == nAction) {
        ++n;
      }
    }
    return n;
  }

  toviclient::CInstallResult m_install;
  calbridge::CGlobalInfo* m_pGlobal = nullptr;
};

TEST_F(RealPlanDeskGlobalState, TheFetchedProfileReachesTheCopyAndTheModuleCanUnloadAfterUninit) {
  // The client runs already, so the scheduling server's silent refresh asks it at once.
  CClientProcess client;
  ASSERT_TRUE(client.Start(m_install.strProgram));
  m_pGlobal->SetOutlookVersion(u"16.0.1234");
  m_pGlobal->Init();
  HMODULE hPlanDesk = m_pGlobal->GetPlanDeskModule();
  ASSERT_NE(hPlanDesk, nullptr) << "planDesk64.dll beside the program did not load";
  ASSERT_NE(m_pGlobal->GetProfileProxy(), nullptr);
  ASSERT_TRUE(WaitUntil([&] {
    m_pGlobal->DataInit();
    return !m_pGlobal->GetUserProfile(W())->GetUserId().IsEmpty() && m_pGlobal->HasPacAccount(1);
  })) << "the silent refresh was never answered";
  EXPECT_EQ(1u, Requests(6));

  // A refresh fetches the audio-conference accounts again, and the copy is reloaded.
  const size_t nPacBefore = Requests(9);
  ASSERT_TRUE(m_pGlobal->RefreshUserConfig());
  EXPECT_EQ(nPacBefore + 1, Requests(9));
  EXPECT_TRUE(m_pGlobal->HasPacAccount(1));

  calbridge::CUserProfile* pProfile = m_pGlobal->GetUserProfile(W());
  EXPECT_EQ(std::u16string(u"user-42"), std::u16string(pProfile->GetUserId().c_str()));
  EXPECT_EQ(std::u16string(u"https://tovi.com/my/dana"),
            std::u16string(pProfile->GetVanityUrl().c_str()));
  EXPECT_TRUE(pProfile->IsPaidUser());
  EXPECT_TRUE(m_pGlobal->HasPacAccount(0));
  EXPECT_TRUE(m_pGlobal->HasPacAccount(1));
  EXPECT_FALSE(m_pGlobal->HasPacAccount(2));

  // Once the profile object is let go of, the scheduling server holds no object of its own.
  using CanUnloadFn = HRESULT(WINAPI*)();
  const CanUnloadFn pfnCanUnload = JvxProcAddress<CanUnloadFn>(hPlanDesk, "DllCanUnloadNow");
  ASSERT_NE(pfnCanUnload, nullptr);
  EXPECT_NE(S_OK, pfnCanUnload()) << "the profile object is held";
  m_pGlobal->Uninit();
  EXPECT_EQ(S_OK, pfnCanUnload());
}

// The unload notices of planDesk64.dll while registered.
class CUnloadWatch {
 public:
  CUnloadWatch() { LdrRegisterDllNotification(0, &CUnloadWatch::Notice, this, &m_pCookie); }
  ~CUnloadWatch() {
    if (m_pCookie) {
      LdrUnregisterDllNotification(m_pCookie);
    }
  }
  int Unloads() const { return m_nUnloads; }

 private:
  static void WINAPI Notice(ULONG nReason, PCLDR_DLL_NOTIFICATION_DATA pData, PVOID pContext) {
    if (nReason != LDR_DLL_NOTIFICATION_REASON_UNLOADED || !pData || !pData->Unloaded.BaseDllName ||
        !pData->Unloaded.BaseDllName->Buffer) {
      return;
    }
    const std::u16string strName(pData->Unloaded.BaseDllName->Buffer,
                                 pData->Unloaded.BaseDllName->Length / sizeof(char16_t));
    if (strName == u"planDesk64.dll") {
      ++static_cast<CUnloadWatch*>(pContext)->m_nUnloads;
    }
  }
  PVOID m_pCookie = nullptr;
  int m_nUnloads = 0;
};

TEST_F(RealPlanDeskGlobalState, AConnectionMadeAgainKeepsTheModuleUnderItsLiveObjects) {
  m_pGlobal->SetOutlookVersion(u"16.0.1234");
  m_pGlobal->Init();
  const HMODULE hFirst = m_pGlobal->GetPlanDeskModule();
  ASSERT_NE(hFirst, nullptr);
  // An explorer's instant-meeting object, made from the first load, lives on.
  jvxwin::CComPtr<IToviInstantMeeting> spInstant;
  ASSERT_EQ(
      calbridge::CreatePlanDeskObject(hFirst, CLSID_ToviInstantMeeting, IID_IToviInstantMeeting,
                                      reinterpret_cast<void**>(&spInstant)),
      S_OK);
  ASSERT_TRUE(spInstant);
  CUnloadWatch watch;
  m_pGlobal->Init();  // the add-in loaded again in the same client
  EXPECT_EQ(watch.Unloads(), 0);
  EXPECT_EQ(m_pGlobal->GetPlanDeskModule(), hFirst);
  EXPECT_NE(m_pGlobal->GetProfileProxy(), nullptr);
  jvxwin::CComPtr<IDispatch> spDispatch;
  EXPECT_EQ(spInstant->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&spDispatch)), S_OK);
}

}  // namespace
