// The profile the scheduling server fetched is kept when the mail client ends: its main window
// closes, the add-in lets its profile object go, and "userSetting.json" is written. A second
// start has the profile at once, so a weekly series committed then carries its rule (the
// account's recurrence switch is on), which a first start, still waiting for the profile, left
// out.

#include <win/module.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MailAddinRoad.h"
#include "RoadClient.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient::testing;

class ProfileCacheRoad : public e2etest::MailAddinRoad {
 protected:
  void SetUp() override {
    e2etest::MailAddinRoad::SetUp();
    ASSERT_FALSE(HasFailure());
    Json::Value scenario(Json::objectValue);
    Json::Value account(Json::objectValue);
    account["dialInCode"] = "4455667";
    account["invitationEmail"] = "Dial in: +1 555 0100, code 4455667";
    account["location"] = "Conference line";
    scenario["pacAccounts"].append(account);
    // The recurrence switch: bit 23 of the sixth option word.
    scenario["account"]["userOption6"] = Json::Int64(1) << 23;
    WriteScenario(scenario);
  }

  // A weekly series made a meeting from its window, in a client started for it; the store gives
  // the new item the id.
  void CommitWeeklySeries(const std::string& strSubject, const std::string& strId) {
    const fs::path script = prefix() / "cache.mc";
    {
      std::ofstream out(script);
      const std::string& n = strId;
      for (const std::string& line :
           {std::string(e2etest::kWaitForRequests), "new meeting \"" + strSubject + "\"",
            "set " + n + " start \"2030-03-04 09:00\"", "set " + n + " end \"2030-03-04 09:45\"",
            "recur " + n + " weekly days=mo,we count=6",
            "recipient " + n + " \"Bea <bea@example.com>\" required", "open " + n,
            "click inspector " + n + " tvAptCmdAdd", "close " + n + " save"}) {
        out << line << "\n";
      }
    }
    const fs::path output = prefix() / "cache.out";
    const int rc = e2etest::RunMailClient(script, output);
    std::ifstream in(output);
    const std::string strOut((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(0, rc) << strOut;
    EXPECT_EQ(std::string::npos, strOut.find("ERROR: AddressSanitizer")) << strOut;
    EXPECT_EQ(std::string::npos, strOut.find("runtime error:")) << strOut;
  }

  // The appointment information of each commit the client received, in order.
  static std::vector<Json::Value> CommittedApptInfos() {
    std::vector<Json::Value> out;
    const std::string strHeader = "1;;;;;;;;;;;;;";
    for (const Json::Value& line : TranscriptLines("in")) {
      const std::string s = RequestPayload(line["text"].asString());
      if (s.rfind(strHeader, 0) == 0) {
        out.push_back(e2etest::ParseJson(s.substr(strHeader.size()))["apptInfo"]);
      }
    }
    return out;
  }

  fs::path CachedSettingFile() const {
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
      if (entry.path().filename() == "userSetting.json") {
        return entry.path();
      }
    }
    return fs::path();
  }
};

TEST_F(ProfileCacheRoad, ASecondStartHasTheKeptProfileAndSendsTheSeriesRule) {
  CommitWeeklySeries("First sync", "1");
  ASSERT_FALSE(HasFailure());
  // The first start composed its series before the profile came: no rule.
  std::vector<Json::Value> vecInfos = CommittedApptInfos();
  ASSERT_EQ(1u, vecInfos.size());
  EXPECT_TRUE(vecInfos[0]["recurrence"].asBool());
  EXPECT_FALSE(vecInfos[0].isMember("recurrenceRule"));

  // The profile it fetched, kept at the end.
  const fs::path file = CachedSettingFile();
  ASSERT_FALSE(file.empty()) << "userSetting.json was not written";
  std::ifstream in(file);
  const Json::Value kept =
      e2etest::ParseJson(std::string((std::istreambuf_iterator<char>(in)), {}));
  ASSERT_TRUE(kept.isObject());
  ASSERT_TRUE(kept["profile"].isString());
  EXPECT_NE(std::string::npos, kept["profile"].asString().find("\"proto\""))
      << kept["profile"].asString();

  CommitWeeklySeries("Second sync", "2");
  ASSERT_FALSE(HasFailure());
  vecInfos = CommittedApptInfos();
  ASSERT_EQ(2u, vecInfos.size());
  const Json::Value& second = vecInfos[1];
  EXPECT_EQ("Second sync", second["subject"].asString());
  ASSERT_TRUE(second["recurrenceRule"].isObject()) << second.toStyledString();
  EXPECT_EQ("WEEKLY", second["recurrenceRule"]["ruleType"].asString());
  EXPECT_EQ(6, second["recurrenceRule"]["times"].asInt());
  EXPECT_EQ(1, second["recurrenceType"].asInt());
}

}  // namespace
