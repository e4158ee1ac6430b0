// The start window's options as the tests and the start figures use them: the Quelmar.exe
// beside the test program, a data folder and an update server of the caller's, the bulletin
// key of this build, design size. Header-only: the start figures program uses it too.
#pragma once
#include <string>

#include "app/start_window_win32.h"
#include "support/win32_text.h"
#include "tests/beside_this_test_win32.h"
#include "update/update_settings.h"

inline StartWindowOptions DemoStartWindowOptions(const Text& dataFolder, const Text& baseUrl) {
  StartWindowOptions o;
  const std::wstring quelmar = ProgramBesideThisTest("Quelmar");
  const size_t slash = quelmar.find_last_of(L'\\');
  o.places.programFolder = FromWide(quelmar.substr(0, slash));
  o.places.programFileName = FromWide(quelmar.substr(slash + 1));
  o.places.dataFolder = dataFolder;
  o.places.baseUrl = baseUrl;
  o.places.bulletinKey = BulletinPublicKey();
  o.markerPath = dataFolder + "\\" + Utf8ToGbk("辅助运行目录.txt");
  o.dpi = 96;
  return o;
}
