// The body's property test as a fuzz target: the input bytes decode to the model's first body and
// to its command sequence (the user's edits, Add, updates, Cancel, delete, save and reopen, the
// lost and the foreign invitations), which then run against the appointment service on the mail
// client's engine, each check as in the test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AddInFuzz.h"
#include "EngineBodySut.h"
#include "FuzzPrefix.h"

namespace {

// One mail client engine on a desktop of its own for the process, removed at its end.
mailclient::CMailClient& Client(std::ostringstream*& pOut) {
  static std::ostringstream out;
  static std::unique_ptr<mailclient::CMailClient> pClient = [] {
    fuzzprefix::Folder();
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

// A failing sequence, as the property test shows it: the first body, then each command.
[[noreturn]] void Fail(const bodymodel::SBodyModel& initial,
                       const std::vector<std::shared_ptr<const bodymodel::Command>>& commands,
                       const std::string& strWhy) {
  std::ostringstream os;
  os << "body property failed: " << strWhy << "\nfirst body: ";
  bodymodel::showValue(initial, os);
  os << "\ncommands:";
  for (const auto& pCommand : commands) {
    os << "\n  ";
    pCommand->show(os);
  }
  fprintf(stderr, "%s\n", os.str().c_str());
  // The crash handler exits without the exit handlers: remove the desktop first.
  fuzzprefix::RemoveFolder();
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream* pOut = nullptr;
  mailclient::CMailClient& client = Client(pOut);
  bodymodel::CByteReader in(data, size);
  const bodymodel::SBodyModel initial = bodymodel::DecodeInitialModel(in);
  const auto commands = bodymodel::DecodeCommands(initial, in, 64);
  try {
    bodymodel::CEngineBodySut engine(client, *pOut);
    engine.NewMeeting(initial.bPlainEditor, bodymodel::Expected(initial));
    bodymodel::SBodySut sut{&engine};
    bodymodel::CheckBody(initial, sut);
    rc::state::runAll(commands, initial, sut);
  } catch (const rc::detail::CaseResult& result) {
    // The decoder builds only commands whose preconditions hold: a discard is a fault too.
    Fail(initial, commands, result.description);
  }
  return 0;
}
