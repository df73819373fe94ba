// Contents of "userSetting.json", loaded by the global state.
#include <fstream>

#include <win/utf.h>

#include "CoreFuzz.h"
#include "common/PathApi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGlobalInfo& global = corefuzz::Global();
  char16_t szPath[MAX_PATH] = {0};
  if (GetPluginAppDataPath(u"userSetting.json", szPath) == 0) {
    return 0;
  }
  {
    // Closing this scope flushes the file before the load below; truncation drops the tail of a
    // longer earlier input.
    std::ofstream out(jvxwin::NativePath(szPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The same global object serves each input, so state kept from one load can carry into the next.
  global.LoadUserSettingFile();
  global.GetUserConfig();
  return 0;
}
