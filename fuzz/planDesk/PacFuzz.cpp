// Pac texts of the meeting client into the audio-conference accounts.
#include "CoreFuzz.h"
#include "common/PacAccountList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPacAccountList list;
  ParsePacResponse(list, corefuzz::Text(data, size));
  for (int i = -1; i <= list.GetCount(); ++i) {
    list.GetDialInText(i);
    list.GetInvitationHtml(i);
  }
  return 0;
}
