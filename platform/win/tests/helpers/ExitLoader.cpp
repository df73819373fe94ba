// jvxwin_exit_loader [load:PATH | free:PATH | exit:CODE]...: loads and frees modules in the
// given order, then ends through a normal return from main (or exit with the code given).
#include <windows.h>

#include <win/module.h>
#include <win/utf.h>

#include <cstdlib>
#include <map>
#include <string>

int main(int argc, char** argv) {
  std::map<std::string, HMODULE> mapLoaded;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t colon = arg.find(':');
    if (colon == std::string::npos) {
      return 100;
    }
    const std::string strVerb = arg.substr(0, colon);
    const std::string strValue = arg.substr(colon + 1);
    if (strVerb == "load") {
      HMODULE h = LoadLibraryW(jvxwin::Utf8ToUtf16(strValue).c_str());
      if (!h) {
        return 101;
      }
      mapLoaded[strValue] = h;
    } else if (strVerb == "free") {
      if (!mapLoaded.count(strValue) || !FreeLibrary(mapLoaded[strValue])) {
        return 102;
      }
    } else if (strVerb == "exit") {
      std::exit(std::atoi(strValue.c_str()));
    } else {
      return 103;
    }
  }
  return 0;
}
