// Schedule-for replies of 1, 20 and 200 users parsed over an own profile of about 40 KB, in the
// older and the current format, against
// the floor of parsing the same reply with jsoncpp plus one message parse of the own profile;
// and the base64 decoder of every message text against OpenSSL's EVP_DecodeBlock.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <schema/SchemaSamples.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Base64Decode.h"
#include "common/JsonText.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/TempDir.h"
#include "scheduler/GlobalInfo.h"

namespace pb = ::com::vandrel::webapp::proto;

namespace {

// The signed-in user's profile text: keys and a message with long lists, about 40 KB.
std::string OwnProfileText() {
  pb::UserProfile message = jvxtest::schema::SampleProfile();
  // These 200 entries in each of two repeated fields make up most of the text's size.
  for (int i = 0; i < 200; ++i) {
    auto* field = message.add_trackingfields();
    field->set_id("tf_" + std::to_string(i));
    field->set_trackfield("Tracking field number " + std::to_string(i));
    field->set_trackvalue("Alpha^^^Beta^^^Gamma^^^Delta^^^Epsilon");
    field->set_mtvalue("Alpha");
    auto* kv = message.add_keyvaloption67();
    kv->set_key("option_key_" + std::to_string(i));
    kv->set_val("a value of some length for option " + std::to_string(i));
  }
  Json::Value root(Json::objectValue);
  root["userOption"] = 123456789;
  // The shift needs the 64-bit type: 1 << 40 does not fit in an int.
  root["userOption3"] = Json::Int64{1} << 40;
  root["toviDomain"] = "https://tovi.com";
  for (int i = 0; i < 30; ++i) {
    Json::Value tmpl(Json::objectValue);
    tmpl["templateId"] = "tpl_" + std::to_string(i);
    tmpl["templateName"] = "Template " + std::to_string(i);
    tmpl["templateOption"] = i;
    root["meetingTemplates"].append(tmpl);
    root["availableDialinCountry"]["allCountries"].append("C" + std::to_string(i));
  }
  // The serialized message is binary, so it goes into the JSON as Base64; BM_ScheduleForFloor
  // takes it out again under the same key.
  root["proto"] = jvxtest::schema::ToBase64(message);
  return WriteCompactJson(root);
}

// Builds a JSON array of nUsers objects, whose index makes the ids, addresses and names differ.
// Zero users give an empty array, and no user carries a "proto" message.
std::string Reply(int nUsers) {
  Json::Value reply(Json::arrayValue);
  for (int i = 0; i < nUsers; ++i) {
    Json::Value user(Json::objectValue);
    user["hostId"] = "boss_" + std::to_string(i);
    user["email"] = "boss" + std::to_string(i) + "@example.com";
    user["displayName"] = "Boss " + std::to_string(i);
    user["pmi"] = "12345678" + std::to_string(i);
    user["availableDialinCountry"]["hash"] = "h";
    user["availableDialinCountry"]["allCountries"].append("US");
    user["enablePSTN"] = true;
    user["userOption3"] = 512;
    reply.append(user);
  }
  return WriteCompactJson(reply);
}

// The own profile, loaded once and shared by the schedule-for benchmarks. The prefix is declared
// first, so it is constructed before the global object and destroyed after it.
struct CState {
  CState() {
    m_pGlobal = std::make_unique<CGlobalInfo>();
    strOwn = OwnProfileText();
    // The profile is loaded from UTF-16 text; strOwn keeps the UTF-8 form for the floor benchmark
    // and the size printed at the end.
    m_pGlobal->UpdateProfile(Jvx::A2BT<65001, char, char16_t>(strOwn));
  }
  jvxtest::TempPrefix prefix;
  std::unique_ptr<CGlobalInfo> m_pGlobal;
  std::string strOwn;
};

// The state is built on the first call and lives until the program exits, so whichever benchmark
// runs first pays for it.
CState& State() {
  static CState state;
  return state;
}

void BM_ScheduleForReply(benchmark::State& state) {
  // Called for its effect: the own profile is loaded here, before the timed loop.
  State();
  const std::string strReply = Reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json::Value reply;
    ParseJsonText(strReply, reply);
    // Asked once per reply, inside the timing, and passed on to each user's parse.
    const bool bCurrent = CUserProfile::IsCurrentScheduleForFormat();
    for (const Json::Value& user : reply) {
      // A new profile for each user, so construction and destruction count in the time and nothing
      // carries over from the user before.
      CUserProfile profile;
      profile.ParseProfileJson(user, bCurrent);
      benchmark::DoNotOptimize(profile.GetHostId());
    }
  }
  // Counts the bytes of the reply alone; the own profile's 40 KB are not in the rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strReply.size()));
}

// The same reply as current clients write it (the installed client decides; the benchmark has
// none, so BM_ScheduleForReply parses the older format).
void BM_ScheduleForReplyCurrent(benchmark::State& state) {
  State();
  const std::string strReply = Reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json::Value reply;
    ParseJsonText(strReply, reply);
    for (const Json::Value& user : reply) {
      CUserProfile profile;
      // Passing true selects the current format without asking IsCurrentScheduleForFormat.
      profile.ParseProfileJson(user, true);
      benchmark::DoNotOptimize(profile.GetHostId());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strReply.size()));
}

void BM_ScheduleForFloor(benchmark::State& state) {
  const std::string strOwn = State().strOwn;
  const std::string strReply = Reply(static_cast<int>(state.range(0)));
  Json::Value own;
  ParseJsonText(strOwn, own);
  // Parsing the own JSON and decoding its Base64 happen once, outside the loop, so the floor holds
  // only the two parses below.
  const std::string strBytes = Base64DecodeToBytes(own["proto"].asString());
  for (auto _ : state) {
    Json::Value reply;
    ParseJsonText(strReply, reply);
    pb::UserProfile message;
    // One message parse per reply, whatever the number of users, so its share of the floor shrinks
    // as the reply grows.
    message.ParseFromString(strBytes);
    benchmark::DoNotOptimize(reply);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strReply.size()));
}

std::string Base64Of(size_t n) {
  std::string bytes(n, '\0');
  // The fixed seed gives both decoders the same text, in this run and in later ones.
  std::mt19937 rng(42);
  for (char& b : bytes) {
    b = static_cast<char>(rng());
  }
  return jvxtest::schema::Base64Encode(bytes);
}

void BM_DecodeOurs(benchmark::State& state) {
  const std::string text = Base64Of(static_cast<size_t>(state.range(0)));
  // Allocated once before the loop, so the timing covers decoding alone.
  std::vector<unsigned char> out(Base64DecodedBufferSize(text.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64Decode(out.data(), text.c_str(), text.size()));
  }
  // The rate counts decoded bytes, not characters: 1024 bytes per pass, though their padded Base64
  // text has 1368 characters.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}

void BM_DecodeOpenSSL(benchmark::State& state) {
  const std::string text = Base64Of(static_cast<size_t>(state.range(0)));
  // Every 4 characters decode to 3 bytes, so a buffer as long as the text is large enough: 1368
  // characters need 1026.
  std::vector<unsigned char> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(),
                                             reinterpret_cast<const unsigned char*>(text.c_str()),
                                             static_cast<int>(text.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}

// Each Arg becomes part of the name, as in "BM_ScheduleForReply/20". Finalize looks the results up
// by these names, so a changed name or size has to be changed there too.
BENCHMARK(BM_ScheduleForReply)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScheduleForReplyCurrent)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScheduleForFloor)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOurs)->Arg(1024)->Arg(64 * 1024);
// 64 * 1024 appears in the name as 65536, the form Finalize uses.
BENCHMARK(BM_DecodeOpenSSL)->Arg(1024)->Arg(64 * 1024);

// Prints milliseconds, MB/s and the ratios after the normal report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Milliseconds are kept and any other unit is taken as nanoseconds, the library's default,
      // which the decoder benchmarks use: 1,500,000 becomes 1.5. A later run of the same name
      // replaces the earlier one.
      m_ms[run.benchmark_name()] =
          run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1.0 : 1e-6);
      // The library adds this counter for benchmarks that call SetBytesProcessed; find lets the
      // others pass without an entry.
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) {
        m_rates[run.benchmark_name()] = it->second.value;
      }
    }
  }
  // The library calls this once the runs have been reported, so both maps are filled by then.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("own profile text: %zu bytes\n", State().strOwn.size());
    for (const char* users : {"1", "20", "200"}) {
      // A benchmark left out by a filter reads as 0, and its line is skipped, which also avoids a
      // division by zero.
      const double ours = m_ms["BM_ScheduleForReply/" + std::string(users)];
      const double floor = m_ms["BM_ScheduleForFloor/" + std::string(users)];
      if (ours > 0 && floor > 0) {
        std::printf("schedule-for %3s users: %8.3f ms, floor %8.3f ms, ratio %.1f (goal <= 3)\n",
                    users, ours, floor, ours / floor);
      }
      // The current format is set against the same floor, since both parse the same reply text.
      const double current = m_ms["BM_ScheduleForReplyCurrent/" + std::string(users)];
      if (current > 0 && floor > 0) {
        std::printf("  current format %3s users: %8.3f ms, ratio %.1f (goal <= 3)\n", users,
                    current, current / floor);
      }
    }
    for (const char* size : {"1024", "65536"}) {
      // These are rates, not times, so here a ratio above 1 means ours is faster, while above it
      // means slower than the floor.
      const double ours = m_rates["BM_DecodeOurs/" + std::string(size)];
      const double ossl = m_rates["BM_DecodeOpenSSL/" + std::string(size)];
      if (ours > 0 && ossl > 0) {
        std::printf("base64 decode %6s bytes: ours %8.1f MB/s, OpenSSL %8.1f MB/s, ratio %.2f\n",
                    size, ours / 1e6, ossl / 1e6, ours / ossl);
      }
    }
  }

 private:
  std::map<std::string, double> m_ms;
  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Passing the reporter replaces the default console output; its Finalize prints the ratios
  // before this call returns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
