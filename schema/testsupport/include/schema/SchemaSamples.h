#pragma once

// Realistic service messages for the tests of the modules that read them: a fetched meeting,
// a reply carrying audio-conference accounts and a user profile, each as a message that a test
// can adjust and as the base64 text the meeting client sends.
//
// This header pulls in the generated main unit; include it only from tests that parse messages.

#include <webapp_main.pb.h>
#include <webapp_profile.pb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jvxtest::schema {

namespace pb = ::com::vandrel::webapp::proto;

// Standard base64 alphabet with padding, as the meeting client writes it.
std::string Base64Encode(std::string_view bytes);
// Strict decoder of the same form; no value for text that is not canonical base64.
std::optional<std::string> Base64Decode(std::string_view text);

// Serialised bytes (deterministic map order) and their base64 text.
std::string SerializeBytes(const ::google::protobuf::MessageLite& message);
std::string ToBase64(const ::google::protobuf::MessageLite& message);

// Values the samples carry, so tests can compare against them without repeating literals.
struct SampleMeetingValues {
  static constexpr std::int64_t kMeetingKey = 9384756123;
  static constexpr std::int64_t kStartTimeMs = 1767603600000;  // 2026-01-05 09:00 UTC
  static constexpr std::int32_t kDurationMinutes = 45;
  static constexpr std::int32_t kJoinBeforeHostMinutes = 10;
  static constexpr const char* kHostId = "h8Kq2LmZTx6vN0aB";
  static constexpr const char* kHostEmail = "dana.whitfield@example.com";
  static constexpr const char* kTopic = "Quarterly planning: roadmap review";
  static constexpr const char* kPassword = "Rt7x9Q";
  static constexpr const char* kJoinUrl = "https://meet.example.com/j/9384756123?pwd=Rt7x9Q";
};

// A scheduled meeting as the client returns it for a get-meeting request: identity, host,
// topic, times, passcode, join link, invitation texts, option words, authentication option,
// dial-in countries, template, tracking fields, alternative hosts, join regions and the
// waiting-room option, plus a few fields no reader uses (they must simply be carried).
pb::MeetingProto SampleMeeting();

// The reply that carries the user's audio-conference accounts: `pacinfo()` with two accounts,
// each with a conference id, toll and toll-free numbers, invitation texts and a location.
pb::Response SamplePacResponse();

// The signed-in user's profile: id, e-mail, account type, personal link, the option words,
// tracking fields, key/value options, data-centre list, feature switches, query and summary
// privileges and waiting-room options.
pb::UserProfile SampleProfile();

inline std::string SampleMeetingText() {
  return ToBase64(SampleMeeting());
}
inline std::string SamplePacResponseText() {
  return ToBase64(SamplePacResponse());
}
inline std::string SampleProfileText() {
  return ToBase64(SampleProfile());
}

}  // namespace jvxtest::schema
