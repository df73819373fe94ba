// Profile texts of the meeting client, parsed into a profile that is then read.
#include "CoreFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CUserProfile profile;
  profile.Parse(corefuzz::Text(data, size));
  int64_t llReasons = 0;
  profile.CheckPasswordRules(u"Abc123!x", llReasons);
  profile.GetMeetingSummarySettingLink();
  profile.GetCmrSettingLink();
  profile.GetTemplateProfile(u"t");
  std::vector<HostInfo> users;
  profile.ParseUserList(users);
  profile.ParseDataCenterFromWeb(corefuzz::Text(data, size));
  return 0;
}
