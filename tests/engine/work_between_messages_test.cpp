// Window messages reach the program's own handlers in the middle of memory work (a click, a
// reload, a repair). They are handled during a search only: never between a search's end
// and its writes, nor inside a restore's check and write. A reload handled during a search
// begins a new client generation, and what that search found is neither written nor
// recorded; a record of an earlier generation is never written back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/client_generation.h"
#include "engine/message_pump.h"
#include "engine/process_memory.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/programs/target_plan.h"

namespace {

constexpr char kProbe[] = "PumpProbeValue";
constexpr char kWritten[] = "PumpProbeDone!";

// A real process's access in which reads of a tail at `blind` fail, as a read past the end
// of the memory a value sits at the end of does.
class TailBlindAccess : public ProcessAccess {
 public:
  TailBlindAccess(ProcessAccess& inner, uint64_t blind) : inner_(inner), blind_(blind) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override { return inner_.QueryRegion(address, region); }
  bool Read(uint64_t address, void* buffer, size_t size) override {
    if (address <= blind_ && blind_ < address + size && size < 64) return false;
    return inner_.Read(address, buffer, size);
  }
  bool Write(uint64_t address, const void* data, size_t size) override { return inner_.Write(address, data, size); }
  ProcessIdentity Identity() const override { return inner_.Identity(); }

 private:
  ProcessAccess& inner_;
  uint64_t blind_;
};

class WorkBetweenMessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target_.Ready()) << target_.Problem();
    process_ = OpenProcessAccess(target_.Pid());
    big_ = target_.Region("big");
  }
  void TearDown() override { SetMessagePumpHook({}); }
  // The probe on a page of its own every 8 KiB of the big region: more writes, and more
  // stretches to check, than any batch of work between messages ever was.
  std::vector<uint64_t> PlantProbes(size_t count) {
    std::vector<uint64_t> at;
    for (size_t i = 0; i < count; ++i) {
      at.push_back(big_.address + 0x1000 + i * 0x2000);
      EXPECT_TRUE(process_->Write(at.back(), kProbe, sizeof kProbe - 1));
    }
    return at;
  }
  size_t Holding(const std::vector<uint64_t>& at, const std::string& bytes) {
    size_t n = 0;
    for (const uint64_t a : at) n += target_.ReadBack(a, bytes.size()) == bytes ? 1 : 0;
    return n;
  }

  MemoryTarget target_;
  std::unique_ptr<ProcessAccess> process_;
  TargetRange big_;
};

// Messages handled while a search writes its places, or while a restore checks and writes,
// would let a reload (or another write) fall between what was found or checked and the
// write based on it.
TEST_F(WorkBetweenMessagesTest, NoMessagesAreHandledFromASearchsEndToItsLastWriteNorInARestore) {
  const std::vector<uint64_t> probes = PlantProbes(5000);
  RestrictedAccess access(*process_, {big_});
  std::vector<size_t> writesAtMessages;
  SetMessagePumpHook([&] { writesAtMessages.push_back(access.WriteCalls()); });
  AddressList list;
  const ReplaceOutcome outcome = SearchAndReplaceIn(access, ValueKind::Text, kProbe, kWritten, list);
  ASSERT_EQ(outcome.addresses, probes.size());
  ASSERT_EQ(Holding(probes, kWritten), probes.size());
  ASSERT_FALSE(writesAtMessages.empty());  // the search did handle them
  for (const size_t writes : writesAtMessages) EXPECT_EQ(writes, 0u) << "messages handled among the writes";

  writesAtMessages.clear();
  const RestoreTally tally = RestoreOriginalsIn(access, list);
  EXPECT_EQ(tally.restored, probes.size());
  EXPECT_TRUE(writesAtMessages.empty()) << "messages handled in a restore's check and write";
  EXPECT_EQ(Holding(probes, kProbe), probes.size());
}

// A reload handled during the search: the places it found belong to the old game. Nothing is
// written or recorded, and the outcome says so; a list recorded before the reload is never
// written back into the new game.
TEST_F(WorkBetweenMessagesTest, AReloadDuringTheSearchWritesAndRecordsNothingAndOldRecordsAreRefused) {
  const std::vector<uint64_t> probes = PlantProbes(4);
  RestrictedAccess access(*process_, {big_});
  AddressList before;
  SearchAndReplaceIn(access, ValueKind::Text, kProbe, kWritten, before);
  ASSERT_EQ(Holding(probes, kWritten), probes.size());
  for (const uint64_t a : probes) process_->Write(a, kProbe, sizeof kProbe - 1);  // the game puts its values back

  bool reloaded = false;
  SetMessagePumpHook([&] {
    if (reloaded) return;
    reloaded = true;
    BeginClientGeneration();
  });
  AddressList during;
  const ReplaceOutcome outcome = SearchAndReplaceIn(access, ValueKind::Text, kProbe, kWritten, during);
  SetMessagePumpHook({});
  ASSERT_TRUE(reloaded);
  EXPECT_TRUE(outcome.reloaded);
  EXPECT_EQ(outcome.addresses, 0u);
  EXPECT_TRUE(during.Empty());
  EXPECT_EQ(Holding(probes, kProbe), probes.size());

  // The list of the old generation: the memory holds what it wrote, but it is not restored.
  for (const uint64_t a : probes) process_->Write(a, kWritten, sizeof kWritten - 1);
  const RestoreTally refused = RestoreOriginalsIn(access, before);
  EXPECT_EQ(refused.outcome, WriteBackOutcome::OtherProcess);
  EXPECT_EQ(refused.restored, 0u);
  EXPECT_EQ(Holding(probes, kWritten), probes.size());
}

// A replacement longer than its search records each place's own bytes past the search; a
// place whose tail cannot be read loses its record alone, the others are restored.
TEST_F(WorkBetweenMessagesTest, OneUnreadableTailLosesOnlyItsOwnRecord) {
  const std::vector<uint64_t> probes = PlantProbes(3);
  const std::string tails[] = {"-first", "-second", "-third"};
  for (size_t i = 0; i < probes.size(); ++i) process_->Write(probes[i] + 14, tails[i].data(), tails[i].size());
  RestrictedAccess restricted(*process_, {big_});
  TailBlindAccess access(restricted, probes[1] + 14);
  AddressList list;
  const std::string longer = "PumpProbeValue+Longer";
  ASSERT_EQ(SearchAndReplaceIn(access, ValueKind::Text, kProbe, longer, list).addresses, 3u);
  ASSERT_EQ(Holding(probes, longer), 3u);
  const RestoreTally tally = RestoreOriginalsIn(access, list);
  EXPECT_EQ(tally.restored, 2u);
  EXPECT_EQ(target_.ReadBack(probes[0], 21), "PumpProbeValue-first\xCC" );
  EXPECT_EQ(target_.ReadBack(probes[1], 21), longer);  // its earlier bytes are unknown: left
  EXPECT_EQ(target_.ReadBack(probes[2], 21), "PumpProbeValue-third\xCC");
}

}  // namespace
