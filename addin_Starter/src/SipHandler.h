#pragma once
// The launcher as the "sip:" link handler in Lync's place: registering and undoing it, and
// routing a link to the meeting client (a meeting on the service's Lync gateway), to the Lync
// plug-in's companion program (no client installed), or on to Lync.

#include "jvxkit/JvxString.h"

// The service's Lync gateway: a "sip:" address at this host names a meeting by its number.
inline constexpr char16_t kLyncGatewayHost[] = u"lync.tovi.com";

bool IsLyncDefaultSipHandler();
// 0 done, -1 Lync is not the current handler (nothing changed).
int RegisterSipHandler();
int UnregisterSipHandler();
// The whole command line, with its double quotes; always 0.
int HandleSipUrl(const Jvx::CStringT<char16_t>& strCmdLine);
// Lync's program folder with its trailing separator, or empty.
Jvx::CStringT<char16_t> GetLyncExePath();

// A link is outside input (any web page can open one): the command line must split into exactly
// one argument that begins with "sip:" (any letter case) and holds no double quote and no control
// character. False otherwise; strLink is then empty.
bool ParseSipCommandLine(const Jvx::CStringT<char16_t>& strCmdLine,
                         Jvx::CStringT<char16_t>& strLink);
// The meeting number of a gateway link: the text between "sip:" and the first "@<gateway host>",
// only when it is all digits; empty for any other link.
Jvx::CStringT<char16_t> GatewayMeetingNumber(const Jvx::CStringT<char16_t>& strLink);

// Starts a program beside the launcher ("m_addin_starter.exe", "addin_Starter.exe") with the
// arguments, without waiting, only as the open file that passed the maker's signature check
// ("The %s check right!" / "The %s check failed!" on the debugger output). False when it is
// missing, failed the check (*pbRefused then true) or did not start.
bool StartVerifiedBesideLauncher(const char16_t* szFile,
                                 const Jvx::CStringT<char16_t>& strArgs,
                                 bool* pbRefused);
