// Writes numbered values into HKEY_CURRENT_USER\Software\JvxTest of the prefix named by
// $JVX_PREFIX: jvxwin_reg_writer <tag> <count> (count 0: write until killed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <win/utf.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: jvxwin_reg_writer <tag> <count>\n");
    return 2;
  }
  const std::string tag = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  HKEY key = nullptr;
  // Opens the key when it is already there, so runs with different tags can add to the same one.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\JvxTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return 3;
  }
  // With count 0 the first test always holds, so only a failed write or a kill ends the loop. Tag
  // "a" with count 2 writes a-0 = 0 and a-1 = 1.
  for (long i = 0; count == 0 || i < count; ++i) {
    const std::u16string name = jvxwin::Utf8ToUtf16(tag + "-" + std::to_string(i));
    const DWORD value = static_cast<DWORD>(i);
    if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) != ERROR_SUCCESS) {
      return 4;
    }
  }
  RegCloseKey(key);
  return 0;
}
