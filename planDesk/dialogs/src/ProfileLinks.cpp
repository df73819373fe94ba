// Opening a profile's link for the user.

#include "ProfileLinks.h"

#include <common/ShellOpen.h>
#include <common/WLog.h>

#include "scheduler/UserProfile.h"

bool OpenProfileWebLink(const Jvx::CStringT<char16_t>& strLink, const char16_t* szWho) {
  if (strLink.IsEmpty()) {
    return false;
  }
  // The link comes from the meeting client or a cache the user can write.
  if (!CUserProfile::IsAllowedWebLink(strLink)) {
    CONSOLE_LOG(0) << u"[" << szWho << u"] link refused: " << strLink.c_str();
    return false;
  }
  return OpenByType(kOpenWebUrl, strLink);
}
