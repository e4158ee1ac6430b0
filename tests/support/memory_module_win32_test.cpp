// The in-memory loader against the skin library the program carries, and against copies of
// that image with single fields patched.
#include "support/memory_module_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/skin_win32.h"

namespace {

using Image = std::vector<unsigned char>;

Image CarriedImage() { return Image(SkinLibraryImage(), SkinLibraryImage() + SkinLibraryImageSize()); }

IMAGE_NT_HEADERS* HeadersOf(Image& image) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  return reinterpret_cast<IMAGE_NT_HEADERS*>(image.data() + dos->e_lfanew);
}

std::vector<IMAGE_SECTION_HEADER*> SectionsOf(Image& image) {
  IMAGE_NT_HEADERS* headers = HeadersOf(image);
  std::vector<IMAGE_SECTION_HEADER*> sections;
  IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(headers);
  for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i) sections.push_back(s + i);
  return sections;
}

IMAGE_SECTION_HEADER* SectionNamed(Image& image, const char* name) {
  for (IMAGE_SECTION_HEADER* s : SectionsOf(image))
    if (std::strncmp(reinterpret_cast<const char*>(s->Name), name, IMAGE_SIZEOF_SHORT_NAME) == 0) return s;
  return nullptr;
}

// The section holding `rva` in the file image, or null.
IMAGE_SECTION_HEADER* SectionAt(Image& image, DWORD rva) {
  for (IMAGE_SECTION_HEADER* s : SectionsOf(image))
    if (rva >= s->VirtualAddress && rva < s->VirtualAddress + std::max(s->Misc.VirtualSize, s->SizeOfRawData)) return s;
  return nullptr;
}

unsigned char* FileAt(Image& image, DWORD rva) {
  IMAGE_SECTION_HEADER* s = SectionAt(image, rva);
  return s ? image.data() + s->PointerToRawData + (rva - s->VirtualAddress) : nullptr;
}

// The import descriptor of `library` in the file image.
IMAGE_IMPORT_DESCRIPTOR* ImportOf(Image& image, const char* library) {
  const IMAGE_DATA_DIRECTORY& dir = HeadersOf(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(FileAt(image, dir.VirtualAddress)); d->Name; ++d)
    if (_stricmp(reinterpret_cast<const char*>(FileAt(image, d->Name)), library) == 0) return d;
  return nullptr;
}

std::vector<std::string> ImportedLibraries(Image& image) {
  std::vector<std::string> names;
  const IMAGE_DATA_DIRECTORY& dir = HeadersOf(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(FileAt(image, dir.VirtualAddress)); d->Name; ++d)
    names.emplace_back(reinterpret_cast<const char*>(FileAt(image, d->Name)));
  return names;
}

// Renames an imported library in place (same length; the linker may spell it in any case).
bool RenameImport(Image& image, const char* from, const char* to) {
  IMAGE_IMPORT_DESCRIPTOR* d = ImportOf(image, from);
  if (!d || std::strlen(from) != std::strlen(to)) return false;
  std::memcpy(FileAt(image, d->Name), to, std::strlen(to));
  return true;
}

// Overwrites the first occurrence of `from` in the image with `to` (same length).
bool Replace(Image& image, const std::string& from, const std::string& to) {
  auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
  if (at == image.end() || from.size() != to.size()) return false;
  std::copy(to.begin(), to.end(), at);
  return true;
}

struct ModuleFreer {
  void operator()(MemoryModule* m) const { FreeMemoryModule(m); }
};
using Loaded = std::unique_ptr<MemoryModule, ModuleFreer>;

template <typename F>
F Export(MemoryModule* module, const char* name) {
  void* address = FindModuleExport(module, name);
  F f = nullptr;
  std::memcpy(&f, &address, sizeof f);
  return f;
}

MEMORY_BASIC_INFORMATION Query(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(address, &info, sizeof info);
  return info;
}


// Every relocation of the image, with the section it lands in.
struct Relocation {
  DWORD rva;
  int type;
};

std::vector<Relocation> RelocationsOf(Image& image) {
  std::vector<Relocation> found;
  const IMAGE_DATA_DIRECTORY& dir = HeadersOf(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
  unsigned char* at = FileAt(image, dir.VirtualAddress);
  unsigned char* end = at + dir.Size;
  while (at < end) {
    auto* block = reinterpret_cast<IMAGE_BASE_RELOCATION*>(at);
    if (block->VirtualAddress == 0) break;
    auto* entries = reinterpret_cast<const WORD*>(block + 1);
    for (DWORD i = 0; i < (block->SizeOfBlock - sizeof *block) / 2; ++i)
      if (entries[i] >> 12) found.push_back({block->VirtualAddress + (entries[i] & 0xFFF), entries[i] >> 12});
    at += block->SizeOfBlock;
  }
  return found;
}

void* PreferredBase(Image& image) { return reinterpret_cast<void*>(HeadersOf(image)->OptionalHeader.ImageBase); }

// The image linked for another base, as the linker would have made it: the skin library of
// this process (mapped by AttachSkin) keeps its own preferred base taken.
void Rebase(Image& image, ULONG_PTR newBase) {
  const ULONG_PTR delta = newBase - HeadersOf(image)->OptionalHeader.ImageBase;
  for (const Relocation& r : RelocationsOf(image)) {
    unsigned char* at = FileAt(image, r.rva);
    if (r.type == IMAGE_REL_BASED_DIR64) {
      ULONGLONG v;
      std::memcpy(&v, at, 8);
      v += delta;
      std::memcpy(at, &v, 8);
    } else if (r.type == IMAGE_REL_BASED_HIGHLOW) {
      DWORD v;
      std::memcpy(&v, at, 4);
      v += static_cast<DWORD>(delta);
      std::memcpy(at, &v, 4);
    }
  }
  HeadersOf(image)->OptionalHeader.ImageBase = newBase;
}

// A copy of the carried image of its own: linked for a base that is free in this process,
// and importing from msacm32 in place of msimg32, a library nothing else here loads (the
// library is never called here, so the function taken from it does not matter).
Image PrivateImage() {
  Image image = CarriedImage();
  const DWORD size = HeadersOf(image)->OptionalHeader.SizeOfImage;
  const ULONG_PTR carried = HeadersOf(image)->OptionalHeader.ImageBase;
  // The highest free range of this process that holds the image, on the allocation
  // granularity: an allocation without an address takes the lowest free one, so it does
  // not land there meanwhile. Which ranges are free differs between the 32- and 64-bit Wine
  // and Windows, so the whole space is walked, region by region; never the carried base,
  // which AttachSkin may have taken.
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const ULONG_PTR granularity = system.dwAllocationGranularity;
  const auto highest = [&](ULONG_PTR from, ULONG_PTR to) {
    ULONG_PTR found = 0;
    for (ULONG_PTR at = from; at < to;) {
      const MEMORY_BASIC_INFORMATION info = Query(reinterpret_cast<void*>(at));
      if (info.RegionSize == 0) break;
      const auto regionStart = reinterpret_cast<ULONG_PTR>(info.BaseAddress);
      const ULONG_PTR regionEnd = std::min<ULONG_PTR>(regionStart + info.RegionSize, to);
      if (info.State == MEM_FREE && regionEnd - std::max(regionStart, from) >= size + granularity) {
        const ULONG_PTR base = (regionEnd - size) / granularity * granularity;
        if (base >= std::max(regionStart, from) && base != carried) found = base;
      }
      at = regionStart + info.RegionSize;
    }
    return found;
  };
  const auto top = std::min<ULONG_PTR>(reinterpret_cast<ULONG_PTR>(system.lpMaximumApplicationAddress), 0x7FFF0000);
  ULONG_PTR base = highest(0x30000000, 0x70000000);
  if (base == 0) base = highest(0x01000000, top);
  const bool rebased = base != 0;
  if (rebased) Rebase(image, base);
  if (!rebased) ADD_FAILURE() << "no free range in this process holds the image";
  if (!RenameImport(image, "MSIMG32.dll", "MSACM32.dll") || !Replace(image, std::string("GradientFill"), std::string("acmMetrics\0\0", 12)))
    ADD_FAILURE() << "the carried image no longer imports GradientFill from MSIMG32.dll";
  return image;
}

TEST(MemoryModule, FindsKernel32FirstAmongTwelveCharacterNamesInInitialisationOrder) {
  EXPECT_EQ(LoaderKernelModule(), GetModuleHandleW(L"kernel32.dll"));
}

TEST(MemoryModule, FindsExportsByTheirExactNameOnly) {
  Loaded module(LoadModuleFromMemory(SkinLibraryImage(), SkinLibraryImageSize()));
  ASSERT_TRUE(module);
  EXPECT_EQ(module->initialised, 1);
  const unsigned char* end = module->base + module->headers->OptionalHeader.SizeOfImage;
  struct Case { const char* name; bool found; } cases[] = {
      {"SkinH_AttachRes", true},   {"SkinH_AdjustHSV", true},   {"SkinH_PointerTable", true},
      {"skinh_attachres", false},  {"SKINH_ADJUSTHSV", false},  {"SkinH_AdjustHsv", false},
      {"SkinH_AttachRe", false},   {"SkinH_AttachResX", false}, {"", false},
      {"NoSuchExport", false},
  };
  for (const Case& c : cases) {
    auto* address = static_cast<unsigned char*>(FindModuleExport(module.get(), c.name));
    EXPECT_EQ(address != nullptr, c.found) << c.name;
    if (address) {
      EXPECT_GE(address, module->base) << c.name;
      EXPECT_LT(address, end) << c.name;
    }
  }
  EXPECT_EQ(FindModuleExport(nullptr, "SkinH_AttachRes"), nullptr);
}

TEST(MemoryModule, LoadsAtTheFreePreferredBaseWithoutRelocating) {
  Image image = PrivateImage();
  void* preferred = PreferredBase(image);
  ASSERT_EQ(Query(preferred).State, static_cast<DWORD>(MEM_FREE));
  Loaded module(LoadModuleFromMemory(image.data(), image.size()));
  ASSERT_TRUE(module);
  EXPECT_EQ(module->base, preferred);
  EXPECT_EQ(module->headers->OptionalHeader.ImageBase, reinterpret_cast<ULONG_PTR>(preferred));
  int count = 0;
  const void* const* table = Export<const void* const* (WINAPI*)(int*)>(module.get(), "SkinH_PointerTable")(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    EXPECT_GE(table[i], preferred);
    EXPECT_LT(table[i], module->base + module->headers->OptionalHeader.SizeOfImage);
  }
}

TEST(MemoryModule, AdjustsEveryRelocationWhenThePreferredBaseIsTaken) {
  Image image = CarriedImage();
  void* preferred = PreferredBase(image);
  void* blocker = VirtualAlloc(preferred, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(Query(preferred).State, static_cast<DWORD>(MEM_FREE));
  Loaded module(LoadModuleFromMemory(image.data(), image.size()));
  ASSERT_TRUE(module);
  ASSERT_NE(module->base, preferred);
  const ULONG_PTR delta = reinterpret_cast<ULONG_PTR>(module->base) - reinterpret_cast<ULONG_PTR>(preferred);

  // Compared where the library itself never writes: its read-only sections.
  int checked = 0;
  for (const Relocation& r : RelocationsOf(image)) {
    IMAGE_SECTION_HEADER* section = SectionAt(image, r.rva);
    ASSERT_TRUE(section);
    if (section->Characteristics & IMAGE_SCN_MEM_WRITE) continue;
    const unsigned char* mapped = module->base + r.rva;
    const unsigned char* original = FileAt(image, r.rva);
    if (r.type == IMAGE_REL_BASED_DIR64) {
      ULONGLONG was, now;
      std::memcpy(&was, original, 8);
      std::memcpy(&now, mapped, 8);
      EXPECT_EQ(now, was + delta) << std::hex << r.rva;
    } else {
      ASSERT_EQ(r.type, IMAGE_REL_BASED_HIGHLOW) << std::hex << r.rva;
      DWORD was, now;
      std::memcpy(&was, original, 4);
      std::memcpy(&now, mapped, 4);
      EXPECT_EQ(now, static_cast<DWORD>(was + delta)) << std::hex << r.rva;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);

  // The library works from there: its own table points into the new place, and it runs.
  int count = 0;
  const void* const* table = Export<const void* const* (WINAPI*)(int*)>(module.get(), "SkinH_PointerTable")(&count);
  ASSERT_EQ(count, 4);
  for (int i = 0; i < count; ++i) {
    EXPECT_GE(table[i], module->base);
    EXPECT_LT(table[i], module->base + module->headers->OptionalHeader.SizeOfImage);
  }
  EXPECT_EQ(Export<int(WINAPI*)()>(module.get(), "SkinH_OrdinalProbe")(), 7);
  module.reset();
  if (blocker) VirtualFree(blocker, 0, MEM_RELEASE);
}

TEST(MemoryModule, ResolvesImportsByOrdinal) {
  Image image = CarriedImage();
  IMAGE_IMPORT_DESCRIPTOR* oleaut = ImportOf(image, "OLEAUT32.dll");
  ASSERT_TRUE(oleaut);
  // The fixture itself: oleaut32's functions are imported by ordinal only.
  auto* thunk = reinterpret_cast<const ULONG_PTR*>(FileAt(image, oleaut->OriginalFirstThunk));
  std::vector<WORD> ordinals;
  for (; *thunk; ++thunk) {
    ASSERT_TRUE(IMAGE_SNAP_BY_ORDINAL(*thunk));
    ordinals.push_back(static_cast<WORD>(IMAGE_ORDINAL(*thunk)));
  }
  ASSERT_EQ(ordinals, (std::vector<WORD>{2, 6, 7}));

  Loaded module(LoadModuleFromMemory(image.data(), image.size()));
  ASSERT_TRUE(module);
  HMODULE library = GetModuleHandleW(L"oleaut32.dll");
  ASSERT_TRUE(library);
  auto* slots = reinterpret_cast<FARPROC*>(module->base + oleaut->FirstThunk);
  const char* names[] = {"SysAllocString", "SysFreeString", "SysStringLen"};
  for (size_t i = 0; i < ordinals.size(); ++i) {
    EXPECT_EQ(slots[i], GetProcAddress(library, names[i])) << names[i];
    EXPECT_EQ(slots[i], GetProcAddress(library, MAKEINTRESOURCEA(ordinals[i]))) << names[i];
  }
  EXPECT_EQ(Export<int(WINAPI*)()>(module.get(), "SkinH_OrdinalProbe")(), 7);
  EXPECT_EQ(module->libraryCount, static_cast<int32_t>(ImportedLibraries(image).size()));
}

TEST(MemoryModule, SetsEachSectionsProtectionAndDecommitsDiscardableOnes) {
  Image image = CarriedImage();
  Loaded module(LoadModuleFromMemory(image.data(), image.size()));
  ASSERT_TRUE(module);
  const DWORD byFlags[2][2][2] = {{{PAGE_NOACCESS, PAGE_WRITECOPY}, {PAGE_READONLY, PAGE_READWRITE}},
                                  {{PAGE_EXECUTE, PAGE_EXECUTE_WRITECOPY}, {PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE}}};
  bool sawDiscardable = false, sawExecutable = false, sawReadOnly = false;
  for (IMAGE_SECTION_HEADER* s : SectionsOf(image)) {
    const std::string name(reinterpret_cast<const char*>(s->Name), strnlen(reinterpret_cast<const char*>(s->Name), 8));
    const MEMORY_BASIC_INFORMATION info = Query(module->base + s->VirtualAddress);
    const DWORD c = s->Characteristics;
    if (c & IMAGE_SCN_MEM_DISCARDABLE) {
      EXPECT_EQ(info.State, static_cast<DWORD>(MEM_RESERVE)) << name;
      sawDiscardable = true;
      continue;
    }
    const DWORD expected = byFlags[(c & IMAGE_SCN_MEM_EXECUTE) != 0][(c & IMAGE_SCN_MEM_READ) != 0][(c & IMAGE_SCN_MEM_WRITE) != 0];
    EXPECT_EQ(info.Protect, expected) << name;
    sawExecutable |= expected == PAGE_EXECUTE_READ;
    sawReadOnly |= expected == PAGE_READONLY;
  }
  EXPECT_TRUE(sawDiscardable && sawExecutable && sawReadOnly);
}

// A section without raw data: mapped as SectionAlignment zero bytes. Whether it is then
// protected depends on its data flags; without either flag it keeps its read-write pages.
TEST(MemoryModule, MapsASectionWithoutRawDataAsZeroFilledAlignment) {
  struct Case { const char* what; DWORD characteristics; DWORD protection; } cases[] = {
      {"uninitialised data, read-write", IMAGE_SCN_CNT_UNINITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE, PAGE_READWRITE},
      {"uninitialised data, read-only", IMAGE_SCN_CNT_UNINITIALIZED_DATA | IMAGE_SCN_MEM_READ, PAGE_READONLY},
      {"no data flag, read-only", IMAGE_SCN_MEM_READ, PAGE_READWRITE},
  };
  for (const Case& c : cases) {
    Image image = CarriedImage();
    IMAGE_SECTION_HEADER* bss = SectionNamed(image, ".bss");
    ASSERT_TRUE(bss);
    ASSERT_EQ(bss->SizeOfRawData, 0u);
    bss->Characteristics = c.characteristics;
    const DWORD alignment = HeadersOf(image)->OptionalHeader.SectionAlignment;
    Loaded module(LoadModuleFromMemory(image.data(), image.size()));
    ASSERT_TRUE(module) << c.what;
    unsigned char* at = module->base + bss->VirtualAddress;
    const MEMORY_BASIC_INFORMATION info = Query(at);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT)) << c.what;
    EXPECT_EQ(info.Protect, c.protection) << c.what;
    EXPECT_GE(info.RegionSize, alignment) << c.what;
    EXPECT_EQ(std::count(at, at + alignment, 0), static_cast<std::ptrdiff_t>(alignment)) << c.what;
    const IMAGE_SECTION_HEADER* copied = IMAGE_FIRST_SECTION(module->headers) + (bss - IMAGE_FIRST_SECTION(HeadersOf(image)));
    EXPECT_EQ(copied->Misc.PhysicalAddress, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(at))) << c.what;
    // The library clears its globals when it is detached.
    DWORD old;
    VirtualProtect(at, alignment, PAGE_READWRITE, &old);
  }
}

// A load that fails leaves nothing behind: the preferred base is free again and the
// libraries loaded for the imports before the failure are unloaded.
TEST(MemoryModule, FailedLoadsReturnNullAndLeaveNothingBehind) {
  Image own = PrivateImage();
  void* preferred = PreferredBase(own);
  ASSERT_EQ(Query(preferred).State, static_cast<DWORD>(MEM_FREE));
  std::vector<std::string> notLoadedBefore;
  for (const std::string& name : ImportedLibraries(own))
    if (!GetModuleHandleA(name.c_str())) notLoadedBefore.push_back(name);
  // msacm32 comes before oleaut32 and user32's names, and nothing else here loads it.
  ASSERT_NE(std::find(notLoadedBefore.begin(), notLoadedBefore.end(), "MSACM32.dll"), notLoadedBefore.end());

  struct Case { const char* what; void (*patch)(Image&); } cases[] = {
      {"not MZ", [](Image& i) { i[0] = 'N'; }},
      {"bad PE signature", [](Image& i) { i[reinterpret_cast<IMAGE_DOS_HEADER*>(i.data())->e_lfanew + 1] = 'X'; }},
      {"missing library", [](Image& i) { ASSERT_TRUE(RenameImport(i, "OLEAUT32.dll", "OLEAUTQQ.dll")); }},
      {"missing function by name", [](Image& i) { ASSERT_TRUE(Replace(i, "UnhookWindowsHookEx", "UnhookWindowsHookEq")); }},
      {"missing function by ordinal",
       [](Image& i) {
         IMAGE_IMPORT_DESCRIPTOR* d = ImportOf(i, "OLEAUT32.dll");
         ASSERT_TRUE(d);
         auto* lookup = reinterpret_cast<ULONG_PTR*>(FileAt(i, d->OriginalFirstThunk));
         auto* address = reinterpret_cast<ULONG_PTR*>(FileAt(i, d->FirstThunk));
         lookup[2] = address[2] = IMAGE_ORDINAL_FLAG | 0xFFF0;
       }},
      {"entry point refuses the attach",
       [](Image& i) {
         // "return FALSE" written over the start of the entry point itself (the code
         // section of the 32-bit build has no slack at its end to hold it).
         unsigned char* entry = FileAt(i, HeadersOf(i)->OptionalHeader.AddressOfEntryPoint);
         ASSERT_TRUE(entry);
#ifdef _WIN64
         const unsigned char code[] = {0x31, 0xC0, 0xC3};  // xor eax, eax; ret
#else
         const unsigned char code[] = {0x31, 0xC0, 0xC2, 0x0C, 0x00};  // xor eax, eax; ret 12
#endif
         std::memcpy(entry, code, sizeof code);
       }},
  };
  for (const Case& c : cases) {
    Image image = own;
    c.patch(image);
    if (HasFatalFailure()) return;
    EXPECT_EQ(LoadModuleFromMemory(image.data(), image.size()), nullptr) << c.what;
    EXPECT_EQ(Query(preferred).State, static_cast<DWORD>(MEM_FREE)) << c.what;
    for (const std::string& name : notLoadedBefore)
      EXPECT_EQ(GetModuleHandleA(name.c_str()), nullptr) << c.what << ": " << name << " left loaded";
  }
  EXPECT_EQ(LoadModuleFromMemory(nullptr, 0), nullptr);
}

DWORD& DirectoryRva(Image& i, int index) { return HeadersOf(i)->OptionalHeader.DataDirectory[index].VirtualAddress; }
DWORD& DirectorySize(Image& i, int index) { return HeadersOf(i)->OptionalHeader.DataDirectory[index].Size; }
LONG& NewHeaderOffset(Image& i) { return reinterpret_cast<IMAGE_DOS_HEADER*>(i.data())->e_lfanew; }

// Damaged images: every offset the loader would follow points outside the image given or
// the image mapped. Each is refused before anything is read or written out of bounds, and
// nothing stays behind. The image given is followed by bytes it does not own, so a read past
// its end is a read of foreign memory (and a fault under a heap checker).
TEST(MemoryModule, DamagedImagesAreRefusedAndLeaveNothingBehind) {
  Image own = PrivateImage();
  void* preferred = PreferredBase(own);
  ASSERT_EQ(Query(preferred).State, static_cast<DWORD>(MEM_FREE));
  const DWORD mapped = HeadersOf(own)->OptionalHeader.SizeOfImage;
  struct Case {
    const char* what;
    void (*patch)(Image&);
    bool preferredTaken;  // the image must be relocated, so its relocations are followed
  } cases[] = {
      {"shorter than a DOS header", [](Image& i) { i.resize(32); }, false},
      {"cut inside the PE headers", [](Image& i) { i.resize(NewHeaderOffset(i) + 40); }, false},
      {"PE headers past the end", [](Image& i) { NewHeaderOffset(i) = static_cast<LONG>(i.size()) - 8; }, false},
      {"a negative PE header offset", [](Image& i) { NewHeaderOffset(i) = -64; }, false},
      {"cut inside the sections' raw data", [](Image& i) { i.resize(i.size() / 2); }, false},
      {"headers larger than the image given",
       [](Image& i) { HeadersOf(i)->OptionalHeader.SizeOfHeaders = static_cast<DWORD>(i.size()) + 1; }, false},
      {"headers larger than the image mapped",
       [](Image& i) {
         HeadersOf(i)->OptionalHeader.SizeOfHeaders = HeadersOf(i)->OptionalHeader.SizeOfImage + 0x1000;
       },
       false},
      {"a section table past the headers", [](Image& i) { HeadersOf(i)->FileHeader.NumberOfSections = 0xFFFF; }, false},
      {"no mapped size", [](Image& i) { HeadersOf(i)->OptionalHeader.SizeOfImage = 0; }, false},
      {"a mapped size of gigabytes", [](Image& i) { HeadersOf(i)->OptionalHeader.SizeOfImage = 0xF0000000u; }, false},
      {"more data directories than there are",
       [](Image& i) { HeadersOf(i)->OptionalHeader.NumberOfRvaAndSizes = 0x100; }, false},
      {"raw data past the end of the image given",
       [](Image& i) { SectionsOf(i)[1]->PointerToRawData = static_cast<DWORD>(i.size()) - 16; }, false},
      {"raw data longer than the image given", [](Image& i) { SectionsOf(i)[1]->SizeOfRawData = 0x7FFFFFF0; }, false},
      {"a section past the image mapped",
       [](Image& i) { SectionsOf(i)[1]->VirtualAddress = HeadersOf(i)->OptionalHeader.SizeOfImage - 0x100; }, false},
      {"a section without raw data whose data size leaves the image",
       [](Image& i) {
         IMAGE_SECTION_HEADER* last = SectionsOf(i).back();
         last->SizeOfRawData = 0;
         last->Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
         HeadersOf(i)->OptionalHeader.SizeOfInitializedData = 0x10000000;
       },
       false},
      {"an entry point past the image",
       [](Image& i) { HeadersOf(i)->OptionalHeader.AddressOfEntryPoint = HeadersOf(i)->OptionalHeader.SizeOfImage; },
       false},
      {"an import directory past the image",
       [](Image& i) { DirectoryRva(i, IMAGE_DIRECTORY_ENTRY_IMPORT) = HeadersOf(i)->OptionalHeader.SizeOfImage - 4; },
       false},
      {"an imported library's name past the image",
       [](Image& i) { ImportOf(i, "MSACM32.dll")->Name = 0xFFFFFF00u; }, false},
      {"an import lookup table past the image",
       [](Image& i) { ImportOf(i, "MSACM32.dll")->OriginalFirstThunk = 0x7FFFFFF0u; }, false},
      {"an import address table past the image",
       [](Image& i) { ImportOf(i, "MSACM32.dll")->FirstThunk = HeadersOf(i)->OptionalHeader.SizeOfImage - 2; }, false},
      {"an imported function's name past the image",
       [](Image& i) {
         IMAGE_IMPORT_DESCRIPTOR* d = ImportOf(i, "MSACM32.dll");
         reinterpret_cast<ULONG_PTR*>(FileAt(i, d->OriginalFirstThunk))[0] = 0x7FFFFFF0u;
       },
       false},
      {"a relocation directory past the image",
       [](Image& i) { DirectoryRva(i, IMAGE_DIRECTORY_ENTRY_BASERELOC) = HeadersOf(i)->OptionalHeader.SizeOfImage; },
       true},
      {"a relocation block longer than its directory",
       [](Image& i) {
         auto* block = reinterpret_cast<IMAGE_BASE_RELOCATION*>(FileAt(i, DirectoryRva(i, IMAGE_DIRECTORY_ENTRY_BASERELOC)));
         block->SizeOfBlock = DirectorySize(i, IMAGE_DIRECTORY_ENTRY_BASERELOC) + 0x1000;
       },
       true},
      {"a relocation block for a page past the image",
       [](Image& i) {
         auto* block = reinterpret_cast<IMAGE_BASE_RELOCATION*>(FileAt(i, DirectoryRva(i, IMAGE_DIRECTORY_ENTRY_BASERELOC)));
         block->VirtualAddress = HeadersOf(i)->OptionalHeader.SizeOfImage;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = own;
    c.patch(image);
    if (HasFatalFailure()) return;
    // The image given, then a guard page: a read past its end faults.
    const size_t pageSize = 0x1000, pages = (image.size() + pageSize - 1) / pageSize + 1;
    auto* area = static_cast<unsigned char*>(VirtualAlloc(nullptr, pages * pageSize, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(area, nullptr);
    DWORD old;
    VirtualProtect(area + (pages - 1) * pageSize, pageSize, PAGE_NOACCESS, &old);
    unsigned char* copy = area + (pages - 1) * pageSize - image.size();
    std::memcpy(copy, image.data(), image.size());
    void* taken = c.preferredTaken ? VirtualAlloc(preferred, mapped, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    if (c.preferredTaken) {
      ASSERT_EQ(taken, preferred);
    }
    EXPECT_EQ(LoadModuleFromMemory(copy, image.size()), nullptr);
    if (taken) VirtualFree(taken, 0, MEM_RELEASE);
    VirtualFree(area, 0, MEM_RELEASE);
    EXPECT_EQ(Query(preferred).State, static_cast<DWORD>(MEM_FREE));
    EXPECT_EQ(GetModuleHandleA("MSACM32.dll"), nullptr) << "a library loaded for the imports stayed";
  }
  // The undamaged image under the same guard loads: the table's images fail for their damage.
  Loaded whole(LoadModuleFromMemory(own.data(), own.size()));
  EXPECT_TRUE(whole);
}

// Exports whose tables point outside the mapped image are not found, nor followed.
TEST(MemoryModule, DamagedExportTablesFindNothing) {
  Image own = PrivateImage();
  Loaded module(LoadModuleFromMemory(own.data(), own.size()));
  ASSERT_TRUE(module);
  ASSERT_NE(FindModuleExport(module.get(), "SkinH_AttachRes"), nullptr);
  IMAGE_DATA_DIRECTORY& dir = module->headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(module->base + dir.VirtualAddress);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(exports, sizeof *exports, PAGE_READWRITE, &old));
  ASSERT_TRUE(VirtualProtect(&dir, sizeof dir, PAGE_READWRITE, &old));
  const IMAGE_EXPORT_DIRECTORY saved = *exports;
  const DWORD size = module->headers->OptionalHeader.SizeOfImage;
  struct Case {
    const char* what;
    void (*patch)(IMAGE_EXPORT_DIRECTORY&, DWORD size);
  } cases[] = {
      {"names past the image", [](IMAGE_EXPORT_DIRECTORY& e, DWORD size) { e.AddressOfNames = size - 4; }},
      {"ordinals past the image", [](IMAGE_EXPORT_DIRECTORY& e, DWORD size) { e.AddressOfNameOrdinals = size; }},
      {"functions past the image", [](IMAGE_EXPORT_DIRECTORY& e, DWORD size) { e.AddressOfFunctions = 0xFFFFFFF0u; }},
      {"a count of names beyond the table", [](IMAGE_EXPORT_DIRECTORY& e, DWORD) { e.NumberOfNames = 0x40000000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *exports = saved;
    c.patch(*exports, size);
    EXPECT_EQ(FindModuleExport(module.get(), "SkinH_AttachRes"), nullptr);
  }
  *exports = saved;
  const DWORD savedRva = dir.VirtualAddress;
  dir.VirtualAddress = size - 8;  // the directory itself
  EXPECT_EQ(FindModuleExport(module.get(), "SkinH_AttachRes"), nullptr);
  dir.VirtualAddress = savedRva;
  EXPECT_NE(FindModuleExport(module.get(), "SkinH_AttachRes"), nullptr);
}

TEST(MemoryModule, FreeingUnloadsItsLibrariesAndReleasesTheImage) {
  Image own = PrivateImage();
  ASSERT_EQ(GetModuleHandleA("MSACM32.dll"), nullptr);
  MemoryModule* module = LoadModuleFromMemory(own.data(), own.size());
  ASSERT_TRUE(module);
  unsigned char* base = module->base;
  EXPECT_EQ(base, PreferredBase(own));
  EXPECT_NE(GetModuleHandleA("MSACM32.dll"), nullptr);
  FreeMemoryModule(module);
  EXPECT_EQ(GetModuleHandleA("MSACM32.dll"), nullptr);
  EXPECT_EQ(Query(base).State, static_cast<DWORD>(MEM_FREE));
}

}  // namespace
