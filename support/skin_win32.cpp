/*
 * Maps the carried skin library into the process on the first call and keeps that mapping in a
 * global for later calls, which SkinLibraryModule also returns. It then finds the library's attach
 * and HSV exports by name and passes them the skin bytes and the clamped adjustment.
 */
#include "support/skin_win32.h"

#include <climits>
#include <cstring>

#include "support/memory_module_win32.h"
#include "support/skin_clamp.h"

namespace {

// Mapped on first use and never released: the library's hook and subclasses live as long
// as the windows do.
MemoryModule* g_skinLibrary = nullptr;

using AttachResFunction = int(WINAPI*)(const void* data, int length, const char* password, int, int, int, int);
using AdjustHsvFunction = int(WINAPI*)(int hue, int saturation, int value);

template <typename F>
F ExportOf(const char* name) {
  void* address = FindModuleExport(g_skinLibrary, name);
  F f = nullptr;
  // Copying the bytes turns the data address into a function pointer without casting between the
  // two kinds; a missing export leaves it null.
  if (address) std::memcpy(&f, &address, sizeof f);
  return f;
}

}  // namespace

MemoryModule* SkinLibraryModule() { return g_skinLibrary; }

bool AttachSkin(const unsigned char* skinData, size_t skinSize, int hue, int secondAdjustment) {
  if (!g_skinLibrary) g_skinLibrary = LoadModuleFromMemory(SkinLibraryImage(), SkinLibraryImageSize());
  if (!g_skinLibrary) return false;
  const auto attach = ExportOf<AttachResFunction>("SkinH_AttachRes");
  const auto adjust = ExportOf<AdjustHsvFunction>("SkinH_AdjustHSV");
  if (!attach || !adjust) return false;
  // The export takes an int length, so a larger size is capped at INT_MAX.
  const int length = skinSize > INT_MAX ? INT_MAX : static_cast<int>(skinSize);
  // The attach result is not passed on: true means only that both exports were found and called.
  attach(skinData, length, nullptr, 0, 0, 0, 0);
  // The value shift is always 0, so brightness stays as the skin gives it.
  adjust(ClampSkinHue(hue), ClampSkinAdjustment(secondAdjustment), 0);
  return true;
}
