// One text through every reader of the settings window: as a meeting JSON (both modes), as the
// appointment information, the alternate-host list and the saved defaults, and as either side
// of a comparison; then the model is written back.
#include <memory>

#include "CoreFuzz.h"
#include "common/ClientRequests.h"
#include "settings/DuiSettingWnd.h"

namespace {

CGlobalInfo& Global() {
  static CGlobalInfo* pGlobal = [] {
    CGlobalInfo& global = corefuzz::Global();
    // Locks and options on, so the locked branches run too.
    global.UpdateProfile(
        u"{\"userOption\":-1,\"userOption2\":-1,\"userOption3\":-1,\"userOption4\":"
        u"1431655765,\"userOption5\":-1,\"userOption6\":-1,\"tspAccounts\":[1,2],"
        u"\"meetingTemplates\":[{\"templateId\":\"t\"}],\"isSupportNewWaitingRoomJoinFlow\":true,"
        u"\"bosses\":[{\"email\":\"a@x.com\",\"hostId\":\"h\"}]}");
    // Every capability, without asking for an installed client on each question.
    static const uint64_t kAll = ~uint64_t{0};
    SetClientCapabilitiesOverride(&kAll);
    return &global;
  }();
  return *pGlobal;
}

// Making a window reads the registry of the stand-in desktop, which costs far more than the
// readers: one window per kind, taken back to the profile's defaults for each input.
CDuiSettingWnd& Window(bool bExisting) {
  static std::unique_ptr<CDuiSettingWnd> windows[2];
  std::unique_ptr<CDuiSettingWnd>& p = windows[bExisting ? 1 : 0];
  if (!p) {
    p = std::make_unique<CDuiSettingWnd>(u"a@x.com", bExisting ? u"key" : u"", HostInfo(), 0);
  }
  p->m_hostInfo = HostInfo();
  p->InitDataWithProfile(false);
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Global();
  const Jvx::CStringT<char16_t> strText = corefuzz::Text(data, size);
  const bool bExisting = size > 0 && (data[0] & 1);
  CDuiSettingWnd& wnd = Window(bExisting);
  wnd.SetOpenReason(size > 0 ? data[0] % 6 : 0);
  wnd.GetDataFromJson(strText, false);
  wnd.GetDataFromJson(strText, true);
  wnd.LoadApptInfo(strText);
  wnd.LoadAlternateHosts(strText);
  wnd.GetCommonDataFromSavedJson(strText);
  wnd.GetScheduleDataFromSavedJson(strText);
  Jvx::CStringT<char16_t> strOut;
  CDuiSettingWnd::ExtractDefaultSettingJson(strText, strOut);
  wnd.SaveDataToJson(strOut);
  CDuiSettingWnd::IsSettingChanged(strText, strOut);
  CDuiSettingWnd::IsSettingChanged(strOut, strText);
  CDuiSettingWnd::IsSettingChanged(strText, strText);
  int nReason = 0;
  wnd.CheckPasscodeRequired(nReason);
  wnd.ApplyWaitingRoomDefault();
  return 0;
}
