#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/process_memory.h"
#include "tests/engine/memory_target.h"

namespace {

// The large-address-aware flag is about 32-bit programs only; the 64-bit build's target
// has its "high" page without it.
#ifndef _WIN64

// A copy of memory_target.exe marked large-address-aware, so that its address space
// reaches above 2 GiB (the flag that the linker option --large-address-aware sets).
std::string LargeAddressAwareTarget() {
  const std::string original = HelperProgramPath("memory_target");
  const std::string copy = HelperProgramPath("memory_target_large_address");
  std::ifstream in(original, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() < 0x40) return {};
  const uint32_t peOffset = *reinterpret_cast<const uint32_t*>(image.data() + 0x3C);
  const size_t characteristics = peOffset + 4 + 18;  // in IMAGE_FILE_HEADER after "PE\0\0"
  if (characteristics + 2 > image.size() || image.compare(peOffset, 4, std::string("PE\0\0", 4)) != 0) return {};
  image[characteristics] = static_cast<char>(image[characteristics] | IMAGE_FILE_LARGE_ADDRESS_AWARE);
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  return out ? copy : std::string();
}

TEST(HighAddress, ANegativeAddressTextIsWrittenBackToTheSameAddress) {
  const std::string program = LargeAddressAwareTarget();
  ASSERT_FALSE(program.empty());
  MemoryTarget target({}, program);
  ASSERT_TRUE(target.Ready());
  if (!target.HasRegion("high")) GTEST_SKIP() << "no memory above 2 GiB even for a large-address-aware process";
  const TargetRange high = target.Plant("high");
  ASSERT_GE(high.address, 0x80000000u);

  ProcessMemory engine;
  AddressList list;
  engine.SearchAndReplaceText(target.Pid(), "HighAddressValue", "HighAddressVALUE", list);
  const Text expected = std::to_string(static_cast<int32_t>(static_cast<uint32_t>(high.address)));
  EXPECT_EQ(expected[0], '-');
  const std::vector<Text> texts = list.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), expected), 1);
  EXPECT_EQ(target.ReadBack(high), "HighAddressVALUE");
  engine.WriteBackText(target.Pid(), list, "HighAddressValue");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(target.ReadBack(high), "HighAddressValue");
}

#endif  // _WIN64

}  // namespace
