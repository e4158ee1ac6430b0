// The demo programs' reports: written aside and moved over the report in one step, so a
// test that reads it never sees half a report.
#pragma once
#include <windows.h>

#include <string>

#include "support/win32_handles.h"

inline void WriteReportFile(const std::wstring& path, const std::string& text) {
  const std::wstring temporary = path + L".part";
  {
    UniqueFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}
