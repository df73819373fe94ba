// Requests as the plug-in sends them, one a line: a control byte (low five bits the action,
// 0x20 the start-meeting flag, 0x40 "the rest is a launch URL") and the request text. They are
// parsed and answered in turn against one store, so a commit can be fetched and deleted by the
// lines after it. Nothing may crash, and every answer is for the action asked.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "CRequestHandler.h"
#include "ClientText.h"

namespace {

const std::string& StorePath() {
  static const std::filesystem::path s_dir = [] {
    std::string strDir = (std::filesystem::temp_directory_path() / "mcfuzz.XXXXXX").string();
    if (mkdtemp(strDir.data()) == nullptr) {
      std::abort();
    }
    return std::filesystem::path(strDir);
  }();
  static const std::string s_strPath = (s_dir / "meetings.json").string();
  return s_strPath;
}

// Holds its own copy: it is made after the statics above and so outlives them.
struct CCleanup {
  std::filesystem::path dir;
  ~CCleanup() { std::filesystem::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CCleanup s_cleanup{std::filesystem::path(StorePath()).parent_path()};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::filesystem::remove(StorePath());
  toviclient::CMeetingStore store(StorePath());
  store.Load();
  toviclient::CScenario scenario;
  toviclient::CRequestHandler handler(store, scenario);

  size_t pos = 0;
  for (int nLine = 0; nLine < 16 && pos < input.size(); ++nLine) {
    size_t end = input.find('\n', pos);
    if (end == std::string_view::npos) {
      end = input.size();
    }
    const std::string_view line = input.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) {
      continue;
    }
    const auto control = static_cast<uint8_t>(line[0]);
    const std::string strText(line.substr(1));

    toviclient::CParsedRequest parsed;
    if (control & 0x40) {
      parsed = toviclient::ParseLaunchRequest(toviclient::ParseLaunchUrl(strText));
    } else {
      parsed = toviclient::ParseRequest({control & 0x1Fu, strText, (control & 0x20) != 0});
    }
    for (const auto& answer : handler.Handle(parsed)) {
      if (answer.nAction != parsed.nAction) {
        std::abort();
      }
      toviclient::SplitFields(answer.strText);
    }
  }
  return 0;
}
