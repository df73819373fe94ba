// Profile texts of the user configuration (JSON with a base64 "proto" member) into the add-in's
// profile copy, and the boss lookup over what it kept.
#include "AddInFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  calbridge::CUserProfile* pProfile = addinfuzz::Global().GetUserProfile(Jvx::CStringT<char16_t>());
  const Jvx::CStringT<char16_t> strText = addinfuzz::Text(data, size);
  pProfile->Parse(strText);
  pProfile->GetVanityUrl();
  pProfile->GetUserOption3Flag();
  pProfile->IsEnableMeetingNoEndTime();
  calbridge::SBossRecord record;
  pProfile->FindBossByAddresses(strText, record);
  pProfile->FindBossByAddresses(Jvx::CStringT<char16_t>(u"[{\"smtp\":\"a@x.com\"}]"), record);
  return 0;
}
