// Schedule-for replies: each element as a user's settings, the text as the schedule-for list
// and as the addresses looked up in it.
#include <json/json.h>

#include "CoreFuzz.h"
#include "common/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGlobalInfo& global = corefuzz::Global();
  const std::string strText = corefuzz::Bytes(data, size);
  Json::Value reply;
  if (ParseJsonText(strText, reply)) {
    if (reply.isArray()) {
      for (const Json::Value& user : reply) {
        CUserProfile profile;
        profile.ParseProfileJson(user);
        profile.ParserBossProfileforOldClient(user);
      }
    } else {
      CUserProfile profile;
      profile.ParseProfileJson(reply);
    }
  }
  CUserProfile list;
  Json::Value bosses(Json::objectValue);
  bosses["bosses"] = reply;
  list.ParseSettingJson(Jvx::A2BT<65001, char, char16_t>(WriteCompactJson(bosses)));
  std::vector<HostInfo> users;
  list.ParseUserList(users);
  HostInfo host;
  list.LookupUsersByEmail(corefuzz::Text(data, size), host);
  global.GetUserProfile(u"")->LookupUsersByEmail(corefuzz::Text(data, size), host);
  return 0;
}
