// The launcher's readers of outside input: the update description, version texts and the
// command line's dispatch (with jobs that only count, so nothing runs).

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LauncherRun.h"
#include "LauncherVersion.h"
#include "UpdateSource.h"
#include "jvxkit/JvxStringConvert.h"

namespace {
int g_nRuns = 0;
// Takes the jobs that receive a text; the text is ignored and the running count goes back as the
// job's result.
int CountLine(const Jvx::CStringT<char16_t>&) {
  return ++g_nRuns;
}
int Count() {
  return ++g_nRuns;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The explicit size keeps zero bytes in the text, so the update description's reader gets the
  // input whole.
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value root;
  if (ParseUpdateDescription(text, root)) {
    (void)root["version"].isString();
  }
  // Built from a bare pointer without a length, so the readers below see the input only up to its
  // first zero character.
  const Jvx::CStringT<char16_t> wide(Jvx::A2BT<65001, char, char16_t>(text).c_str());
  uint32_t a = 0, b = 0, c = 0;
  ParseVersion(wide, a, b, c);
  (void)CompareVersion(wide, Jvx::CStringT<char16_t>(u"5.17.10"));
  (void)IsVersionPackageName(wide);
  (void)IsBareFileName(wide);
  CLauncherJobs jobs;
  // CountLine fits the jobs that are handed a text, Count those called with nothing.
  jobs.pfnCheckForUpdate = &CountLine;
  jobs.pfnLyncCheckForUpdate = &Count;
  jobs.pfnLyncInvite = &CountLine;
  jobs.pfnInstall = &Count;
  jobs.pfnUninstall = &Count;
  jobs.pfnRegisterSipHandler = &Count;
  jobs.pfnUnregisterSipHandler = &Count;
  jobs.pfnHandleSipUrl = &CountLine;
  (void)Run(wide, jobs);
  (void)CommandLineAfterProgram(wide.c_str());
  return 0;
}
