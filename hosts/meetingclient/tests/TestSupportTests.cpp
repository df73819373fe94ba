// What the tests of the modules that drive the client read of its transcript.
#include <gtest/gtest.h>

#include "meetingclient/TestClient.h"

namespace toviclient::testing {
namespace {

// One request text and the payload that RequestPayload must make of it; the name labels the case
// in test names and failure messages.
struct PayloadCase {
  const char* name;
  const char* text;
  const char* payload;
};
// GoogleTest finds this operator when it prints a parameter, so a failing case shows its name
// instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const PayloadCase& c) {
  return os << c.name;
}

class RequestPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(RequestPayloadTest, IsWhatTheClientRead) {
  EXPECT_EQ(RequestPayload(GetParam().text), GetParam().payload);
}

// Here "--uname=" is followed by a space, so its value is empty and the whole command has to come
// back unchanged.
constexpr char kStart[] =
    "Tovi --cid= --conf.no= --kc= --pwd= --pk= --tk= --browser= --sid=fakedsid --stype= --token= "
    "--uid= --uname= --rtoken=  --from=winOutlookPlugin --launchtype=groupVideo";

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique,
// because the last argument makes them part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    RequestPayloadTest,
    ::testing::Values(
        PayloadCase{"ScheduleCommand",
                    "Tovi --cid= --uname=3%3b815%3bmsOutlook%3b --rtoken=", "3;815;msOutlook;"},
        PayloadCase{"UnameLast", "Tovi --cid= --uname=6%3b%3b", "6;;"},
        PayloadCase{"JsonInside",
                    "Tovi --uname=2%3b%7b%22a%22%3a%22b%20c%22%7d --rtoken=", "2;{\"a\":\"b c\"}"},
        PayloadCase{"BadEscapeKept", "Tovi --uname=1%zz%4 --rtoken=", "1%zz%4"},
        PayloadCase{"StartCommandAsItIs", kStart, kStart},
        PayloadCase{"SenderAndRequest", "1234;ScheduleFor;en", "1234;ScheduleFor;en"},
        PayloadCase{"LaunchUrlAsItIs", "tovilaunch://win.launch?action=getpac&",
                    "tovilaunch://win.launch?action=getpac&"},
        PayloadCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toviclient::testing
