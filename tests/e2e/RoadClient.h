#pragma once
// The meeting client of the road tests: installed and signed in the current prefix in a version,
// with an account that needs no passcode, no tracking field, schedules for nobody and has one
// audio-conference account.

#include <json/json.h>

#include "meetingclient/TestClient.h"

namespace e2etest {

inline toviclient::CInstallResult InstallRoadClient(const char* szVersion) {
  toviclient::CInstallOptions options;
  options.strClientVersion = szVersion;
  toviclient::CInstallResult install = toviclient::testing::InstallSignedClient(options);
  Json::Value scenario(Json::objectValue);
  Json::Value account(Json::objectValue);
  account["dialInCode"] = "4455667";
  account["invitationEmail"] = "Dial in: +1 555 0100, code 4455667";
  account["location"] = "Conference line";
  scenario["pacAccounts"].append(account);
  toviclient::testing::WriteScenario(scenario);
  return install;
}

}  // namespace e2etest
