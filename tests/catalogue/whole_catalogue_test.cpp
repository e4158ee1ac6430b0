// The whole catalogue kept for the process: generated once, by whichever thread asks
// first, shared by every later caller, and kept only when its generation was not stopped.
// (No other test of this program asks for it, so the first call here is the process's
// first.)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "catalogue/generate_all.h"
#include "catalogue/whole_catalogue.h"

namespace {

TEST(WholeCatalogue, IsGeneratedOnceSharedByConcurrentCallersAndNotKeptWhenStopped) {
  const std::atomic<bool> stopped{true};
  EXPECT_EQ(WholeCatalogue(&stopped), nullptr);

  std::vector<std::shared_ptr<const std::vector<FeatureRow>>> seen(4);
  std::vector<std::thread> callers;
  for (auto& s : seen) callers.emplace_back([&s] { s = WholeCatalogue(); });
  for (std::thread& t : callers) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);  // one generation, one list
  EXPECT_EQ(*seen[0], GenerateRows(GeneratorStart{Category::All, {}}));
  EXPECT_EQ(seen[0]->size(), 2573u);

  // Complete already: a stop set now changes nothing.
  EXPECT_EQ(WholeCatalogue(&stopped), seen[0]);
}

}  // namespace
