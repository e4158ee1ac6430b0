#include <gtest/gtest.h>

#include "app/program_state.h"
#include "tests/gbk_literal.h"

namespace {

TEST(ProgramState, StartValuesAndReleaseOrder) {
  InitGlobals();
  ProgramState& p = Program();
  EXPECT_EQ(p.targetProcessId, 0);
  EXPECT_TRUE(p.catalogueRows.empty());
  EXPECT_EQ(p.font.name, G("宋体"));
  EXPECT_EQ(p.font.size, 9);

  p.catalogueRows.push_back(FeatureRow{});
  p.clientExeName = "client.exe";
  std::vector<std::string> released;
  ExitCleanup(&released);
  const std::vector<std::string> expected = {
      "program file name", "update check",     "download task",    "download object",
      "current package name", "FavouriteRows", "ClientExeName",    "MainAddressLists",
      "MemoryEngine",      "SearchResultRows", "CatalogueRows",    "CodeViewerLines",
      "font description",  "CustomAddressLists"};
  EXPECT_EQ(released, expected);
  EXPECT_TRUE(p.catalogueRows.empty());
  EXPECT_TRUE(p.clientExeName.empty());
}

}  // namespace
