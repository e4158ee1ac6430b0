// The Linux access reads and writes through the one /proc/PID/mem it opened: once the id
// names other memory, nothing is read or written there. A process that runs another
// program keeps its id and start time, so its identity alone cannot tell: it stands for a
// process id given to another process.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/process_access.h"
#include "tests/engine/child_process.h"

namespace {

// The address of "ready ADDRESS"; 0 for any other line.
uint64_t ReadyAddress(ChildProcess& child) {
  std::string line;
  if (!child.ReadLine(line) || line.rfind("ready ", 0) != 0) return 0;
  return std::stoull(line.substr(6), nullptr, 16);
}

std::string ReadText(ProcessAccess& access, uint64_t address, size_t size) {
  std::string text(size, '\0');
  return access.Read(address, text.data(), size) ? text : std::string("<unread>");
}

TEST(LinuxProcessAccess, AnAccessNeverReachesTheMemoryThatLaterStandsBehindItsId) {
  ChildProcess child(HelperProgramPath("exec_target"), {"first"});
  ASSERT_TRUE(child.Started()) << child.StartError();
  const uint64_t first = ReadyAddress(child);
  ASSERT_NE(first, 0u);
  const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(child.Pid());
  const ProcessIdentity identity = access->Identity();
  ASSERT_EQ(identity.id, child.Pid());
  EXPECT_EQ(ReadText(*access, first, 11), "first image");

  ASSERT_TRUE(child.WriteLine("run the later image"));
  const uint64_t later = ReadyAddress(child);
  ASSERT_NE(later, 0u);
  EXPECT_EQ(IdentifyProcess(child.Pid()), identity);  // the same id and start time
  // Neither where the first image's text was nor where the later one's is: the old access
  // reaches nothing now.
  EXPECT_EQ(ReadText(*access, first, 11), "<unread>");
  EXPECT_EQ(ReadText(*access, later, 11), "<unread>");
  EXPECT_FALSE(access->Write(later, "X", 1));
  // A fresh access reaches the memory now behind the id, untouched.
  const std::unique_ptr<ProcessAccess> fresh = OpenProcessAccess(child.Pid());
  EXPECT_EQ(ReadText(*fresh, later, 11), "later image");
}

}  // namespace
