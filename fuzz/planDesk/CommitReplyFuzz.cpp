// Commit and fetch replies: the error reply's rows and both readings of the results. The input
// is the commit reply, then after the first line feed the fetch reply.
#include "CoreFuzz.h"
#include "TickCommitMeet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corefuzz::Global();
  const std::string strInput = corefuzz::Bytes(data, size);
  const size_t nBreak = strInput.find('\n');
  const std::string strCommit = strInput.substr(0, nBreak);
  const std::string strFetch =
      nBreak == std::string::npos ? std::string() : strInput.substr(nBreak + 1);
  const Jvx::CStringT<char16_t> strCommitText = Jvx::A2BT<65001, char, char16_t>(strCommit);
  const Jvx::CStringT<char16_t> strFetchText = Jvx::A2BT<65001, char, char16_t>(strFetch);

  CTickCommitMeet commit;
  HostInfo host;
  host.displayName = u"Jo Lee";
  host.email = u"jo@example.com";
  commit.SetApptFields(host, Jvx::CStringT<char16_t>());
  Jvx::CStringT<char16_t> strMessage;
  int nKind = 0;
  commit.ParseErrorReply(strCommitText, strMessage, nKind);
  // Without a service the commit answer ends the (absent) dialog instead of fetching.
  commit.ToviFeedback(1, strCommitText.c_str());
  commit.ToviFeedback(4, strFetchText.c_str());
  commit.GetMeetingNumber();
  Jvx::CStringT<char16_t> strMeeting;
  commit.GetCommitResult(strMeeting, strMessage, nKind);
  CCommitAnswer answer;
  commit.GetCommitResult(answer, strMessage);
  return 0;
}
