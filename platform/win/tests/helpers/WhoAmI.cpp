// jvxwin_whoami <out-file>: writes who this process runs as, one "name=value" a line: "user",
// "admin" (membership of the Administrators group, 0 or 1) and "elevation" (the token's type).
#include <windows.h>

#include <cstdio>

#include <win/utf.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 100;
  }
  char16_t szUser[256];
  DWORD cch = 256;
  if (!GetUserNameW(szUser, &cch)) {
    return 101;
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID pAdmins = nullptr;
  BOOL bMember = FALSE;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &pAdmins) ||
      !CheckTokenMembership(nullptr, pAdmins, &bMember)) {
    return 102;
  }
  FreeSid(pAdmins);
  HANDLE hToken = nullptr;
  DWORD dwType = 0;
  DWORD cb = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken) ||
      !GetTokenInformation(hToken, TokenElevationType, &dwType, sizeof dwType, &cb)) {
    return 103;
  }
  CloseHandle(hToken);
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    return 104;
  }
  std::fprintf(out, "user=%s\nadmin=%d\nelevation=%u\n", jvxwin::Utf16ToUtf8(szUser).c_str(),
               bMember ? 1 : 0, static_cast<unsigned>(dwType));
  std::fclose(out);
  return 0;
}
