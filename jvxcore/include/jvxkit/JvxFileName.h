#pragma once
// Jvx::CFileName: a wide string that names a file or folder and can be set to the usual folders
// (module, current, system, temporary) and to the product's own data, certificate and log
// folders. Jvx::FileLocationPolicy is the process-wide record that decides where those lie.

#include <cstdint>
#include <string>

#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

// Narrow texts are in the ANSI code page.
struct FileLocationPolicy {
  std::string productFolderName = "Tovi";
  // 1: data and logs below the local application-data folder; 2: there when the roaming-data
  // policy value says so and the caller allows it; anything else: the roaming folder.
  int32_t localDataMode = 0;
  bool certInLocalAppData = false;
  bool useLogDirSwitch = false;  // the switch "logdir" may name the log folder
  int32_t extraInt1 = 3;         // carried for clients; the library does not read the extras
  int32_t extraInt2 = 2;
  bool extraFlag1 = false;
  std::string dataSubFolder;  // between the product folder and the data folder
  bool logsInLocalAppData = false;
  bool uniqueDataFolder = false;  // the data folder may get a machine-unique suffix
  std::string configVendorKey = "ToviUMX";
  std::string configInstallKey = "PerInstall";
  bool macAddressFlag = false;  // the machine address comes from the adapter list only
  std::string extraText1;
  int32_t extraInt3 = 0;
  int32_t useLibraryModule = 0;  // module paths without a module: this library, not the program
  std::string extraText2 = ".tovisdk";
  std::string extraText3;
  bool extraFlag2 = false;
  bool extraFlag3 = false;
};

// The process-wide record, made with the defaults at first use.
JVXCORE_API const FileLocationPolicy& GetFileLocationPolicy();
// Set during start-up, before other threads use the path code: the copy takes no lock.
JVXCORE_API void SetFileLocationPolicy(const FileLocationPolicy& policy);

// Units [begin, end) inside a name; owns nothing.
template <typename T>
struct CFnRangeT {
  const T* begin = nullptr;
  const T* end = nullptr;
};

class JVXCORE_API CFileName : public CStringT<char16_t> {
 public:
  enum SpecialFolder : int32_t {
    SpecialAppData = 0,
    SpecialCommonAppData = 1,
    SpecialCommonDesktop = 2,
    SpecialLocalAppData = 3,
    SpecialDocuments = 4,
    SpecialProductData = 5,  // product folder, then the data folder
    SpecialProduct = 6,
    SpecialDocumentsAlt1 = 7,
    SpecialDocumentsAlt2 = 8,
    SpecialDesktop = 9,
    SpecialCert = 10,  // product folder, then "cert"
    SpecialProgramFiles = 11,
    SpecialLocalProduct = 12,
    SpecialLocalProductData = 13,
  };

  CFileName();
  CFileName(const CFileName& other);
  CFileName(CFileName&& other) noexcept;
  ~CFileName() override;
  CFileName& operator=(const CFileName& other);
  CFileName& operator=(CFileName&& other) noexcept;
  using CStringT<char16_t>::operator=;

  // Pieces of the text; pointers into the own buffer, valid while the text is unchanged.
  const char16_t* GetName() const;
  const char16_t* GetExt(int withDot) const;
  CFnRangeT<char16_t> GetBody() const;
  CFnRangeT<char16_t> GetPath(int withSeparator) const;
  CFnRangeT<char16_t> GetPathBody(int withDot) const;
  // Appends "\" unless the text is empty or ends with a separator.
  void MakeSlash();

  int IsExists() const;
  int SetCurrentDirectoryW() const;
  // The platform folders; a failure, or a folder longer than 259 units, leaves the text empty.
  void GetCurrentDirectoryW();
  void GetFullPathNameW(const char16_t* path);
  void GetSystemDirectoryW();
  void GetWindowsDirectoryW();
  void GetTempPathW();  // with its trailing separator
  void GetModuleFileNameW(HMODULE module);
  void GetExecutablePath();
  void GetModuleFilePath(HMODULE module);  // the folder, without a trailing separator
  void GetAppPubCertPath();
  void GetSiblingModuleFileName(const char16_t* name, HMODULE module);

  // Whether the volume of the path's folder has bytes free for the caller; true when the free
  // space cannot be read, false for an empty path.
  static bool HasEnoughDiskSpace(const CStringT<char16_t>& path, uint64_t bytes);
  // Moves a whole folder; true when it moved and the source is gone. Never replaces an
  // existing destination item.
  static bool MoveFolder(const CStringT<char16_t>& source, const CStringT<char16_t>& destination);
  static int GetToviRoomsLogCount() { return 5; }

  // The folder's path; with create the folders on the way are made. Product folders follow the
  // file-location policy and the switches "data" and "logdir" of the process's command line.
  void GetSpecialDirectory(SpecialFolder folder, int create, bool allowPolicy);
  static bool ShouldUseVanDrelLocalPath(bool allowPolicy);
  // The process-wide sub-folder appended to data folders; empty switches it off.
  void SetSubSpecialDirectory(const CStringT<char16_t>& subFolder);
  void GetLogPath(int create);
  // folder + "\" + prefix ("KDEF" when null) + a new GUID in braces; 0 for a null folder.
  int GenTmpFileName(const char16_t* folder, const char16_t* prefix);
  // A new empty file (made exclusively, never an existing one) in the folder, the temporary
  // folder when none is given, the Internet cache or the product's data folder; the text
  // becomes its path, or empty when none could be made.
  void MakeTemp(const char16_t* prefix, const char16_t* folder);
};

}  // namespace Jvx
