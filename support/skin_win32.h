// The program's look: the carried skin library, mapped from memory, skins the windows of
// the GUI thread with the carried skin.
#pragma once
#include <cstddef>

struct MemoryModule;

// Maps the carried skin library (once per process; it stays mapped), then attaches the skin
// in `skinData` and adjusts its colours by `hue` degrees (clamped to -180..180) and
// `secondAdjustment` percent (clamped to -100..100). False, with nothing called, when the
// library cannot be mapped or lacks either function. Call on the GUI thread.
bool AttachSkin(const unsigned char* skinData, size_t skinSize, int hue, int secondAdjustment);

// The process's mapped skin library, or null before the first AttachSkin mapped it.
MemoryModule* SkinLibraryModule();

// The carried bytes: the skin library's DLL image for this build's width, and the skin.
const unsigned char* SkinLibraryImage();
size_t SkinLibraryImageSize();
const unsigned char* SkinData();
size_t SkinDataSize();
