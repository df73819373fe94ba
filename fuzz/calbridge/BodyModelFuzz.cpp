// The body's property test as a fuzz target: the input seeds the generators of the model's first
// body and of its command sequence (the user's edits, Add, updates, Cancel), which then run
// against the appointment service on the mail client's engine, each check as in the test.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "AddInFuzz.h"
#include "EngineBodySut.h"

namespace {

// One mail client engine on a desktop of its own for the process, removed at its end.
mailclient::CMailClient& Client(std::ostringstream*& pOut) {
  static std::ostringstream out;
  static std::unique_ptr<mailclient::CMailClient> pClient = [] {
    char szTemplate[] = "/tmp/jvx-fuzz-XXXXXX";
    if (const char* szDir = mkdtemp(szTemplate)) {
      setenv("JVX_PREFIX", szDir, 1);
      static const std::string strDir = szDir;
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(strDir, ec);
      });
    }
    addinfuzz::Global();
    auto p = std::make_unique<mailclient::CMailClient>(&out);
    std::string strError;
    if (!p->Start(false, &strError)) {
      __builtin_trap();
    }
    return p;
  }();
  pOut = &out;
  return *pClient;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  std::ostringstream* pOut = nullptr;
  mailclient::CMailClient& client = Client(pOut);
  uint64_t nSeed = 1469598103934665603ull;
  for (size_t i = 1; i < size; ++i) {
    nSeed = (nSeed ^ data[i]) * 1099511628211ull;
  }
  const int nSize = 1 + data[0] % 40;
  try {
    const rc::Random random(nSeed);
    rc::Random split = random;
    const bodymodel::SBodyModel initial =
        bodymodel::GenInitialModel()(split.split(), nSize).value();
    const auto commands =
        rc::state::gen::commands(initial, bodymodel::GenCommands())(split.split(), nSize).value();
    bodymodel::CEngineBodySut engine(client, *pOut);
    engine.NewMeeting(initial.bPlainEditor, bodymodel::Expected(initial));
    bodymodel::SBodySut sut{&engine};
    rc::state::runAll(commands, initial, sut);
  } catch (const rc::detail::CaseResult& result) {
    if (result.type == rc::detail::CaseResult::Type::Failure) {
      fprintf(stderr, "body property failed: %s\n", result.description.c_str());
      __builtin_trap();
    }
  } catch (const rc::GenerationFailure&) {
    // Too many commands refused by their preconditions: an input without a case.
  }
  return 0;
}
