// The address cache file as another process or a crash may leave it.
#include "AddInFuzz.h"
#include "global/Ex2SmtpCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value root;
  const bool bTaken = calbridge::CEx2SmtpCache::ReadCacheText(addinfuzz::Bytes(data, size), root);
  // Whatever the file holds, the cache works on an object: the file's own, or an empty one.
  if (!root.isObject() || (!bTaken && !root.empty())) {
    __builtin_trap();
  }
  return 0;
}
