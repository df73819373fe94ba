// Where the product's files lie: the shell folders by number, the product's data, certificate
// and log folders below the roaming or local application-data folder, and fresh temporary
// files.

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

#include <win/fileapi.h>
#include <win/folders.h>
#include <win/registry.h>
#include <win/utf.h>

#include "file/FileInternal.h"
#include "file/SpecialFolderInternal.h"
#include "jvxkit/JvxCommandLine.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxFileSystemOP.h"
#include "jvxkit/JvxGUID.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/RegistryHelper.h"
#include "path/PathInternal.h"

namespace Jvx {
namespace {

typedef CStringT<char16_t> W;

constexpr size_t kShellUnits = 261;
constexpr size_t kMaxTempName = 292;
constexpr const char16_t* kPolicyKey = u"SOFTWARE\\Policies\\Tovi\\Tovi Meetings\\General";
constexpr const char16_t* kPolicyValue = u"EnableRoamingDataOptimization";

// The values worked out once per process. The lock covers only the reads and writes of these
// fields, never a registry or shell call.
struct CSpecialState {
  std::mutex lock;
  std::optional<bool> roamingPolicy;
  bool commandLineRead = false;
  W dataFolderName = W(u"data");
  bool suffixComputed = false;
  W dataSuffix;
  W subFolder;
};

CSpecialState& State() {
  static auto* state = new CSpecialState;
  return *state;
}

void CutAtNul(W& text) {
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
}

void AppendPart(W& name, const W& part) {
  name += u'\\';
  name += part;
}

W FromAnsi(const std::string& text) {
  W out;
  _cstring_set(out, 0, text.c_str(), W::npos);
  CutAtNul(out);
  return out;
}

W ProductFolderName() {
  return FromAnsi(GetFileLocationPolicy().productFolderName);
}

// The shell folder into name (261 units); false, name empty, when the shell has none.
bool ShellFolder(W& name, int csidl, bool create) {
  name.clear();
  name.resize(kShellUnits);
  if (!::SHGetSpecialFolderPathW(nullptr, name.GetBuffer(), csidl, create ? TRUE : FALSE)) {
    name.clear();
    return false;
  }
  CutAtNul(name);
  return true;
}

bool ReadPolicyNumber(HKEY root, DWORD& value) {
  return CRegistryHelper::ReadReg(root, kPolicyKey, kPolicyValue, &value, 0) == 1;
}

bool RoamingPolicyAnswer() {
  CSpecialState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.roamingPolicy) {
      return *state.roamingPolicy;
    }
  }
  // The current user's value decides whenever it can be read, also when it is 0.
  DWORD value = 0;
  bool answer = false;
  if (ReadPolicyNumber(HKEY_CURRENT_USER, value)) {
    answer = value != 0;
  } else if (ReadPolicyNumber(HKEY_LOCAL_MACHINE, value)) {
    answer = value != 0;
  }
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.roamingPolicy) {
    state.roamingPolicy = answer;
  }
  return *state.roamingPolicy;
}

W SwitchValue(const CommandLine& commandLine, const char* name) {
  return FromAnsi(commandLine.GetSwitchValueASCII(name));
}

W DataFolderName() {
  CSpecialState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.commandLineRead) {
    state.commandLineRead = true;
    if (const CommandLine* commandLine = CommandLine::ForCurrentProcess()) {
      const W value = SwitchValue(*commandLine, "data");
      if (!value.IsEmpty()) {
        W name = LastPathComponent(value);
        if (!name.IsEmpty() && name[name.GetLength() - 1] == u'.') {
          name.clear();
        }
        state.dataFolderName = name.IsEmpty() ? W(u"data") : name;
      }
    }
  }
  return state.dataFolderName;
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

W ComputeSuffix() {
  const W flag = GetUserConfigFromRegistryInner(W(u"uniquedatadir"), W());
  static const char16_t* const kOn[] = {u"1", u"YES", u"yes", u"true", u"TRUE"};
  bool on = false;
  for (const char16_t* word : kOn) {
    on = on || flag == word;
  }
  if (!on) {
    return W();
  }
  W address;
  if (!GetMachineMacAddressInner(address) || address.IsEmpty()) {
    return W();
  }
  W suffix(u"-");
  for (size_t i = address.GetLength() / 2; i < address.GetLength(); ++i) {
    if (IsHexDigit(address[i])) {
      suffix += address[i];
    }
  }
  return suffix;
}

W DataFolderSuffix(const W& dataFolderName) {
  CSpecialState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.suffixComputed || dataFolderName != u"data") {
      return state.dataSuffix;
    }
  }
  const W suffix = ComputeSuffix();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.suffixComputed) {
    state.suffixComputed = true;
    state.dataSuffix = suffix;
  }
  return state.dataSuffix;
}

W SubFolder() {
  CSpecialState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.subFolder;
}

// Appends a part and creates it when it is not there yet.
void AppendOptionalFolder(W& name, const W& part, int create) {
  AppendPart(name, part);
  if (create && !PathIsThere(name.c_str())) {
    MakeFolder(name.c_str());
  }
}

// A new empty file, made exclusively: an existing file (or a link in its place) is never
// opened, so nothing that is there already is emptied or written through.
bool CreateEmptyFile(const W& name) {
  const std::string native = jvxwin::NativePath(name.GetCData());
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

// The short form of a path: this file system keeps no 8.3 names, so every path is its own.
void ToShortForm(W&) {}

}  // namespace

void ResetSpecialFolderState() {
  CSpecialState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.roamingPolicy.reset();
  state.commandLineRead = false;
  state.dataFolderName = W(u"data");
  state.suffixComputed = false;
  state.dataSuffix.clear();
  state.subFolder.clear();
}

bool CFileName::ShouldUseVanDrelLocalPath(bool allowPolicy) {
  const int32_t mode = GetFileLocationPolicy().localDataMode;
  if (mode == 1) {
    return true;
  }
  if (mode == 2 && allowPolicy) {
    return RoamingPolicyAnswer();
  }
  return false;
}

void CFileName::GetSpecialDirectory(SpecialFolder folder, int create, bool allowPolicy) {
  const FileLocationPolicy& policy = GetFileLocationPolicy();
  int csidl = CSIDL_PERSONAL;
  switch (folder) {
    case SpecialAppData:
      csidl = CSIDL_APPDATA;
      break;
    case SpecialCommonAppData:
      csidl = CSIDL_COMMON_APPDATA;
      break;
    case SpecialCommonDesktop:
      csidl = CSIDL_COMMON_DESKTOPDIRECTORY;
      break;
    case SpecialLocalAppData:
    case SpecialLocalProduct:
    case SpecialLocalProductData:
      csidl = CSIDL_LOCAL_APPDATA;
      break;
    case SpecialProductData:
    case SpecialProduct:
      csidl = ShouldUseVanDrelLocalPath(allowPolicy) ? CSIDL_LOCAL_APPDATA : CSIDL_APPDATA;
      break;
    case SpecialDesktop:
      csidl = CSIDL_DESKTOP;
      break;
    case SpecialCert:
      csidl = policy.certInLocalAppData ? CSIDL_LOCAL_APPDATA : CSIDL_APPDATA;
      break;
    case SpecialProgramFiles:
      csidl = CSIDL_PROGRAM_FILES;
      break;
    default:
      csidl = CSIDL_PERSONAL;
      break;
  }
  W name;
  if (!ShellFolder(name, csidl, create != 0)) {
    clear();
    return;
  }
  const bool product = folder == SpecialProductData || folder == SpecialProduct ||
                       folder == SpecialCert || folder == SpecialLocalProduct ||
                       folder == SpecialLocalProductData;
  if (product) {
    AppendPart(name, ProductFolderName());
    if (create) {
      MakeFolder(name.c_str());
    }
  }
  if (folder == SpecialCert) {
    AppendPart(name, W(u"cert"));
    if (create) {
      MakeFolder(name.c_str());
    }
  }
  if (folder == SpecialProductData || folder == SpecialLocalProductData) {
    if (!policy.dataSubFolder.empty()) {
      AppendOptionalFolder(name, FromAnsi(policy.dataSubFolder), create);
    }
    const W dataName = DataFolderName();
    AppendPart(name, dataName);
    if (policy.uniqueDataFolder) {
      name += DataFolderSuffix(dataName);
    }
    if (create) {
      MakeFolder(name.c_str());
    }
    const W sub = SubFolder();
    if (!sub.IsEmpty()) {
      AppendOptionalFolder(name, sub, create);
    }
  }
  CutAtNul(name);
  Assign(name);
}

void CFileName::SetSubSpecialDirectory(const CStringT<char16_t>& subFolder) {
  CSpecialState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.subFolder = subFolder;
}

void CFileName::GetLogPath(int create) {
  const FileLocationPolicy& policy = GetFileLocationPolicy();
  W path;
  if (policy.useLogDirSwitch) {
    if (const CommandLine* commandLine = CommandLine::ForCurrentProcess()) {
      path = SwitchValue(*commandLine, "logdir");
    }
    // A folder named on the command line takes logs only if it is already the user's own.
    if (!path.IsEmpty() && !logging::IsOwnedLogFolder(path.c_str())) {
      path = W();
    }
  }
  if (path.IsEmpty()) {
    CFileName product;
    product.GetSpecialDirectory(policy.logsInLocalAppData ? SpecialLocalProduct : SpecialProduct, 1,
                                false);
    path = product;
    AppendPart(path, W(u"logs"));
  }
  if (create) {
    MakeFolder(path.c_str());
  }
  CutAtNul(path);
  Assign(path);
}

int CFileName::GenTmpFileName(const char16_t* folder, const char16_t* prefix) {
  if (!folder) {
    return 0;
  }
  JvxGUID guid;
  const W text = guid.GetStr(0);
  Assign(folder);
  MakeSlash();
  *this += prefix ? prefix : u"KDEF";
  *this += text;
  return 1;
}

void CFileName::MakeTemp(const char16_t* prefix, const char16_t* folder) {
  bool made = false;
  // The given folder, or the user's temporary folder.
  W first;
  if (folder) {
    first = folder;
  } else {
    first.resize(kShellUnits);
    const DWORD n = ::GetTempPathW(MAX_PATH, first.GetBuffer());
    first.resize(n > 0 && n <= MAX_PATH ? n : 0);
  }
  if (!first.IsEmpty() || folder) {
    made = GenTmpFileName(first.c_str(), prefix) && CreateEmptyFile(*this);
  }
  // The Internet cache.
  if (!made) {
    W cache;
    if (ShellFolder(cache, CSIDL_INTERNET_CACHE, false)) {
      ToShortForm(cache);
      made = GenTmpFileName(cache.c_str(), prefix) && CreateEmptyFile(*this);
    }
  }
  // The product's data folder below the roaming application data.
  if (!made) {
    W data;
    if (!ShellFolder(data, CSIDL_APPDATA, false)) {
      clear();
      return;
    }
    AppendPart(data, ProductFolderName());
    data += u"\\data";
    if (data.GetLength() >= kShellUnits) {
      clear();  // the folder's name does not fit the shell's buffer
      return;
    }
    // The product folder may not exist yet: make the whole way, not only the last level.
    JvxRecursiveCreateDirectory(data, false);
    made = GenTmpFileName(data.c_str(), prefix) && CreateEmptyFile(*this);
    if (!made) {
      clear();
      return;
    }
  }
  if (GetLength() > kMaxTempName) {
    // The name is given up, so the file made for it goes too.
    ::unlink(jvxwin::NativePath(GetCData()).c_str());
    clear();
    return;
  }
  W shortForm(*this);
  ToShortForm(shortForm);
  CutAtNul(shortForm);
  Assign(shortForm);
}

}  // namespace Jvx
