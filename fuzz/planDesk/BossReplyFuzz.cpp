// Schedule-for and boss-setting replies as the three request actions store them.
#include "CoreFuzz.h"
#include "SilentUpdateUserProfile.h"
#include "TickGetBossSetting.h"
#include "TickGetUserProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGlobalInfo& global = corefuzz::Global();
  const Jvx::CStringT<char16_t> strText = corefuzz::Text(data, size);
  {
    CTickGetUserProfile dialog;
    dialog.ToviFeedback(11, strText.c_str());
    dialog.ParseBossProfiles(strText);
  }
  CSilentUpdateUserProfile silent;
  silent.ToviFeedback(11, strText.c_str());
  {
    CTickGetBossSetting boss;
    boss.SetBossIds(u"h");
    boss.ToviFeedback(13, strText.c_str());
    boss.ParseBossProfiles(strText);
  }
  // Each input starts from no kept bosses.
  for (auto& entry : global.GetBossProfileMap()) {
    delete entry.second;
  }
  global.GetBossProfileMap().clear();
  return 0;
}
