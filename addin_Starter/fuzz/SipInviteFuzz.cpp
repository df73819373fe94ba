// The launcher's readers of outside input from sip links and Lync: the sip command line, the
// invitation's values and the client's action-8 reply. Each keeps its promise whatever the text:
// a taken link is one clean argument, a built companion line splits back into its three values,
// a join link that passes is https and whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <win/shell.h>

#include "LyncInvite.h"
#include "SipHandler.h"
#include "jvxkit/JvxStringConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using WString = Jvx::CStringT<char16_t>;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const WString wide(Jvx::A2BT<65001, char, char16_t>(text).c_str());

  WString strLink;
  if (ParseSipCommandLine(wide, strLink)) {
    for (size_t i = 0; i < strLink.GetLength(); ++i) {
      if (strLink[i] == u'"' || strLink[i] < 0x20) {
        std::abort();
      }
    }
    const WString strNumber = GatewayMeetingNumber(strLink);
    for (size_t i = 0; i < strNumber.GetLength(); ++i) {
      if (strNumber[i] < u'0' || strNumber[i] > u'9') {
        std::abort();
      }
    }
  }

  const WString strHost = ReadInviteValue(wide, u"Host=");
  const WString strContacts = ReadInviteValue(wide, u"Contacts=");
  const WString strArgs = BuildSendLyncMessageArgs(wide, strHost, strContacts);
  const auto split = jvxwin::SplitCommandLine(std::u16string(u"m ") + strArgs.c_str());
  if (split.size() != 5 || split[2] != std::u16string(u"Message=") + wide.c_str() ||
      split[3] != std::u16string(u"Host=") + strHost.c_str() ||
      split[4] != std::u16string(u"Contacts=") + strContacts.c_str()) {
    std::abort();
  }

  const WString strUrl = AllowedJoinUrl(wide);
  if (!strUrl.IsEmpty() && !strUrl.StartsWith(WString(u"https://"), true)) {
    std::abort();
  }
  return 0;
}
