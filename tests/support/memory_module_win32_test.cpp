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
  for (ULONG_PTR base = 0x30000000; base < 0x70000000; base += 0x01000000) {
    const MEMORY_BASIC_INFORMATION info = Query(reinterpret_cast<void*>(base));
    if (info.State == MEM_FREE && info.RegionSize >= size) {
      Rebase(image, base);
      break;
    }
  }
  if (!RenameImport(image, "MSIMG32.dll", "MSACM32.dll") || !Replace(image, std::string("GradientFill"), std::string("acmMetrics\0\0", 12)))
    ADD_FAILURE() << "the carried image no longer imports GradientFill from MSIMG32.dll";
  return image;
}

TEST(MemoryModule, FindsKernel32FirstAmongTwelveCharacterNamesInInitialisationOrder) {
  EXPECT_EQ(LoaderKernelModule(), GetModuleHandleW(L"kernel32.dll"));
}

TEST(MemoryModule, FindsExportsByTheirExactNameOnly) {
  Loaded module(LoadModuleFromMemory(SkinLibraryImage()));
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
  Loaded module(LoadModuleFromMemory(image.data()));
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
  Loaded module(LoadModuleFromMemory(image.data()));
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

  Loaded module(LoadModuleFromMemory(image.data()));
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
  Loaded module(LoadModuleFromMemory(image.data()));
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
    Loaded module(LoadModuleFromMemory(image.data()));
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
         // "return FALSE" placed in the slack at the end of the code section's raw data.
         IMAGE_SECTION_HEADER* text = SectionNamed(i, ".text");
         ASSERT_TRUE(text);
         const DWORD offset = (text->Misc.VirtualSize + 15) & ~15u;
         ASSERT_LT(offset + 8, text->SizeOfRawData);
#ifdef _WIN64
         const unsigned char code[] = {0x31, 0xC0, 0xC3};  // xor eax, eax; ret
#else
         const unsigned char code[] = {0x31, 0xC0, 0xC2, 0x0C, 0x00};  // xor eax, eax; ret 12
#endif
         std::memcpy(i.data() + text->PointerToRawData + offset, code, sizeof code);
         HeadersOf(i)->OptionalHeader.AddressOfEntryPoint = text->VirtualAddress + offset;
       }},
  };
  for (const Case& c : cases) {
    Image image = own;
    c.patch(image);
    if (HasFatalFailure()) return;
    EXPECT_EQ(LoadModuleFromMemory(image.data()), nullptr) << c.what;
    EXPECT_EQ(Query(preferred).State, static_cast<DWORD>(MEM_FREE)) << c.what;
    for (const std::string& name : notLoadedBefore)
      EXPECT_EQ(GetModuleHandleA(name.c_str()), nullptr) << c.what << ": " << name << " left loaded";
  }
  EXPECT_EQ(LoadModuleFromMemory(nullptr), nullptr);
}

TEST(MemoryModule, FreeingUnloadsItsLibrariesAndReleasesTheImage) {
  Image own = PrivateImage();
  ASSERT_EQ(GetModuleHandleA("MSACM32.dll"), nullptr);
  MemoryModule* module = LoadModuleFromMemory(own.data());
  ASSERT_TRUE(module);
  unsigned char* base = module->base;
  EXPECT_EQ(base, PreferredBase(own));
  EXPECT_NE(GetModuleHandleA("MSACM32.dll"), nullptr);
  FreeMemoryModule(module);
  EXPECT_EQ(GetModuleHandleA("MSACM32.dll"), nullptr);
  EXPECT_EQ(Query(base).State, static_cast<DWORD>(MEM_FREE));
}

}  // namespace
