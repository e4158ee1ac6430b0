#include <gtest/gtest.h>

#include "app/program_state.h"
#include "client/client_record.h"
#include "tests/gbk_literal.h"

namespace {

TEST(ProgramState, StartValues) {
  TheClientRecord().targetProcessId = 7;  // whatever an earlier run left
  InitGlobals();
  ProgramState& p = Program();
  EXPECT_EQ(TheClientRecord().targetProcessId, 0);
  EXPECT_TRUE(p.catalogueRows.empty());
  EXPECT_EQ(p.font.name, G("宋体"));
  EXPECT_EQ(p.font.size, 9);
  EXPECT_FALSE(p.stopDownload);
}

// The exit clean-up stops a running transfer once and empties every program-wide item.
TEST(ProgramState, ExitCleanupStopsTheTransferAndReleasesEveryItem) {
  InitGlobals();
  ProgramState& p = Program();
  int stops = 0;
  p.stopDownload = [&] { ++stops; };
  p.catalogueRows.push_back(FeatureRow{});
  p.codeViewerLines.push_back("line");
  TheClientRecord().clientExeName = "client.exe";
  p.programFileName = "Quelmar.exe";
  p.updateBulletin = "bulletin";
  p.currentPackageName = "dv3nq";
  ExitCleanup();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(p.stopDownload);
  EXPECT_TRUE(p.catalogueRows.empty());
  EXPECT_TRUE(p.codeViewerLines.empty());
  EXPECT_TRUE(TheClientRecord().clientExeName.empty());
  EXPECT_TRUE(p.programFileName.empty());
  EXPECT_TRUE(p.updateBulletin.empty());
  EXPECT_TRUE(p.currentPackageName.empty());
  EXPECT_TRUE(p.font.name.empty());
  // Without a transfer there is nothing to stop.
  ExitCleanup();
  EXPECT_EQ(stops, 1);
}

}  // namespace
