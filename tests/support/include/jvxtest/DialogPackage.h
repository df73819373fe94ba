#pragma once
// A dialog template in a resource package of its own, as the resource stand-in reads packages: a
// zip whose entry "DIALOG/<id>" is the template's XML. Header only: the tests that use it link
// minizip.

#include <win/dialog.h>
#include <win/utf.h>
#include <windows.h>
#include <zip.h>

#include <filesystem>
#include <string>

namespace jvxtest {

// False when the package could not be written whole.
inline bool WriteDialogPackage(const std::filesystem::path& path,
                               int nId,
                               const std::string& strTemplate) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    return false;
  }
  zip_fileinfo info{};
  const std::string strEntry = "DIALOG/" + std::to_string(nId);
  const bool bWritten = zipOpenNewFileInZip64(zf, strEntry.c_str(), &info, nullptr, 0, nullptr, 0,
                                              nullptr, 0, 0, 0) == ZIP_OK &&
                        zipWriteInFileInZip(zf, strTemplate.data(),
                                            static_cast<unsigned>(strTemplate.size())) == ZIP_OK &&
                        zipCloseFileInZip(zf) == ZIP_OK;
  return zipClose(zf, nullptr) == ZIP_OK && bWritten;
}

// The modeless dialog of one template (id 500) in a package at a path; destroyed, and its package
// let go, with it.
class PackagedDialog {
 public:
  PackagedDialog() = default;
  PackagedDialog(const PackagedDialog&) = delete;
  PackagedDialog& operator=(const PackagedDialog&) = delete;
  ~PackagedDialog() { Close(); }

  // The dialog, or null when the package or the dialog could not be made.
  HWND Open(const std::filesystem::path& path, const std::string& strTemplate, DLGPROC proc) {
    Close();
    if (!WriteDialogPackage(path, 500, strTemplate)) {
      return nullptr;
    }
    m_hRes = LoadLibraryExW(jvxwin::Utf8ToUtf16(path.string()).c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE);
    m_hDlg = m_hRes ? CreateDialogParamW(m_hRes, MAKEINTRESOURCEW(500), nullptr, proc, 0) : nullptr;
    return m_hDlg;
  }
  void Close() {
    if (m_hDlg) {
      DestroyWindow(m_hDlg);
      m_hDlg = nullptr;
    }
    if (m_hRes) {
      FreeLibrary(m_hRes);
      m_hRes = nullptr;
    }
  }

 private:
  HMODULE m_hRes = nullptr;
  HWND m_hDlg = nullptr;
};

}  // namespace jvxtest
