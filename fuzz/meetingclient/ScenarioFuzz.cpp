// A scenario file of any content is read (or refused) and every answer built from it comes out
// without a crash: the profile, the people one schedules for, the templates, the audio accounts,
// the faults of each action and the option word of a fetched meeting.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CRequestHandler.h"

namespace {

const std::filesystem::path& WorkDir() {
  static const std::filesystem::path s_dir = [] {
    std::string strDir = (std::filesystem::temp_directory_path() / "mcfuzz.XXXXXX").string();
    if (mkdtemp(strDir.data()) == nullptr) {
      std::abort();
    }
    return std::filesystem::path(strDir);
  }();
  return s_dir;
}

// Holds its own copy: it is made after the statics above and so outlives them.
struct CCleanup {
  std::filesystem::path dir;
  ~CCleanup() { std::filesystem::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CCleanup s_cleanup{WorkDir()};
  const std::filesystem::path file = WorkDir() / "scenario.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  toviclient::CScenario scenario;
  if (!scenario.Load(file.string())) {
    return 0;
  }
  for (uint32_t nAction = 0; nAction <= 16; ++nAction) {
    scenario.FaultFor(nAction);
  }

  std::filesystem::remove(WorkDir() / "meetings.json");
  toviclient::CMeetingStore store((WorkDir() / "meetings.json").string());
  toviclient::CRequestHandler handler(store, scenario);
  const struct {
    uint32_t nAction;
    const char* szPayload;
  } kRequests[] = {{6, "6;;"},
                   {9, ""},
                   {11, "ScheduleFor,ScheduleDataCenter;en"},
                   {13, "13;h1"},
                   {13, "13;h1,h2"},
                   {16, "meetingNumber=&lang=en"},
                   {8, ""},
                   // A meeting made and fetched: its option word comes from the scenario.
                   {1, "1;;0;1767603600000;30;UTC;;1;1;0;1;0;Room;"},
                   {4, "4;8150000001;msOutlook;0;;"}};
  for (const auto& r : kRequests) {
    toviclient::CParsedRequest request;
    request.nAction = r.nAction;
    request.strPayload = r.szPayload;
    if (handler.Handle(request).size() != 1) {
      std::abort();  // each of these is always answered
    }
  }
  return 0;
}
