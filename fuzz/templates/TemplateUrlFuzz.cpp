// One text as an icon address and as a template id: the https host rule, the icon extension,
// the cache file name and the cache path made of both.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jvxkit/JvxStringConvert.h"
#include "settings/SummaryTemplates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Jvx::CStringT<char16_t> text = Jvx::A2BT<65001, char, char16_t>(bytes);
  Jvx::CStringT<char16_t> host;
  if (GetHttpsUrlHost(text, host) && (host.IsEmpty() || host.find(u'@') != std::u16string::npos)) {
    __builtin_trap();
  }
  const Jvx::CStringT<char16_t> ext = GetTemplateIconExtension(text);
  if (ext.IsEmpty() || ext[0] != u'.') {
    __builtin_trap();
  }
  const Jvx::CStringT<char16_t> name = MakeTemplateFileName(text);
  if (name.IsEmpty() || name.GetLength() > 80 ||
      name.find_first_of(u"/\\.:") != std::u16string::npos) {
    __builtin_trap();
  }
  const Jvx::CStringT<char16_t> path = GetTemplateIconCachePath(text, text);
  // A cache path never leaves the cache folder.
  const Jvx::CStringT<char16_t> folder = GetTemplateIconCacheFolder();
  if (!path.IsEmpty() && path.compare(0, folder.GetLength(), folder) != 0) {
    __builtin_trap();
  }
  return 0;
}
