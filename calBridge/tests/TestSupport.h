#pragma once
// The add-in's test fixture: a prefix of its own, a fresh global state, the scripted scheduling
// server beside the test program.

#include <gtest/gtest.h>
#include <win/module.h>

#include <memory>
#include <string>
#include <vector>

#include "global/GlobalInfo.h"
#include "jvxtest/TempDir.h"

namespace calbridgetest {

// The scripted planDesk64.dll loaded beside this program (the same module the add-in loads).
class CFakePlanDesk {
 public:
  // The scripted server of the install folder (the one beside this program by default).
  explicit CFakePlanDesk(const char* szInstallFolder = CALBRIDGE_TEST_INSTALL);
  ~CFakePlanDesk();
  void Reset();
  void SetUserConfig(const std::u16string& s);
  void SetBossSetting(const std::u16string& s);
  void SetStartGetResult(HRESULT hr);
  void SetDeleteResult(HRESULT hr);
  void SetDeleteWait(uint32_t nMs);
  std::string Calls();
  std::u16string CustomInfo();
  int LastSilent();
  int SinkHeld();
  // The instant-meeting object (as IToviInstantMeeting) that was started or asked last.
  const void* LastInstantMeeting();
  HRESULT CanUnloadNow();

  // The scheduler objects.
  struct SCall {
    std::string strName;
    std::vector<std::u16string> vecArgs;
  };
  void ResetScheduler();
  void SetSchedulerResults(HRESULT hrCommit, HRESULT hrDelete, HRESULT hrGetMeetingInfo = S_OK);
  void SetWarning(int32_t nId, HRESULT hr);
  void SetSchedulerTexts(const std::u16string& strMeeting,
                         const std::u16string& strActionError = u"",
                         const std::u16string& strHostId = u"",
                         const std::u16string& strLanguage = u"en");
  // The key the scheduler tells its sink it keeps during the next commits (empty: none).
  void SetSchedulerKeptKey(const std::u16string& strKey);
  // The meeting whose update the scheduler tells its sink it could not confirm (empty: none).
  void SetSchedulerUnconfirmedKey(const std::u16string& strKey);
  void SetSchedulerCreateFails(bool bFails);
  void SetSchedulerHooks(void (*pfnCommit)(void*), void (*pfnDelete)(void*), void* pContext);
  std::vector<SCall> SchedulerCalls();
  // The names of the scheduler calls joined with ",".
  std::string SchedulerCallNames();
  int SchedulerObjects();

 private:
  template <class F>
  F Fn(const char* szName);
  HMODULE m_hModule = nullptr;
};

class GlobalStateTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<CFakePlanDesk> m_pFake;
  calbridge::CGlobalInfo* m_pGlobal = nullptr;
};

// A user configuration text with the profile text (a JSON object) and the pac text.
std::u16string UserConfig(const std::string& strProfile, const std::string& strPac);
std::u16string Wide(const std::string& s);
// UTF-8 and UTF-16 texts for comparisons and JSON (shared by every test file).
std::string U8(const std::u16string& s);
std::u16string U16(const std::string& s);

}  // namespace calbridgetest
