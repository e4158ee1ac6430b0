// Moves the user's Documents folder, for one test, to a new folder whose name GBK cannot hold
// (an emoji and a Hangul syllable, as a user folder may be named): the registry value the
// shell reads the folder from points there until the object goes, then back where it was.
// The folder and everything in it are deleted at the end. Only test programs that never run
// beside another one touching the Documents folder may use it (ctest's resource lock).
#pragma once
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>

class DocumentsRedirect {
 public:
  // `stem` starts the folder's name in the temporary folder.
  explicit DocumentsRedirect(const wchar_t* stem) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + stem + L"-\U0001F600\uD55C-" + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(folder_.c_str(), nullptr)) return;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof old_ - sizeof(wchar_t);
    hadOld_ = RegQueryValueExW(key_, L"Personal", nullptr, &oldType_, reinterpret_cast<BYTE*>(old_), &size) ==
              ERROR_SUCCESS;
    moved_ = RegSetValueExW(key_, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()),
                            static_cast<DWORD>((folder_.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~DocumentsRedirect() {
    if (key_ != nullptr) {
      if (!hadOld_) {
        RegDeleteValueW(key_, L"Personal");
      } else {
        RegSetValueExW(key_, L"Personal", 0, oldType_, reinterpret_cast<const BYTE*>(old_),
                       static_cast<DWORD>((wcslen(old_) + 1) * sizeof(wchar_t)));
      }
      RegCloseKey(key_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder_), ignored);
  }
  DocumentsRedirect(const DocumentsRedirect&) = delete;
  DocumentsRedirect& operator=(const DocumentsRedirect&) = delete;

  // True when the shell now names the new folder as the Documents folder.
  bool Moved() const { return moved_; }
  const std::wstring& Folder() const { return folder_; }

 private:
  static constexpr wchar_t kShellFolders[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  std::wstring folder_;
  HKEY key_ = nullptr;
  wchar_t old_[MAX_PATH * 2] = {};
  DWORD oldType_ = REG_EXPAND_SZ;
  bool hadOld_ = false;
  bool moved_ = false;
};
