// The portable parts of client hosting: GBK-aware name and title comparison, the command
// bytes and the client's split of the unframed stream, the fixed places.
#include <gtest/gtest.h>

#include "client/client_commands.h"
#include "support/wingui/design_scale.h"
#include "client/client_place.h"
#include "client/gbk_match.h"
#include "tests/gbk_literal.h"

namespace {

struct NameCase {
  const char* what;
  Text a, b;
  bool caseSensitive;
  bool same;
};

TEST(SameFileName, FoldsOnlyLettersThatBeginACharacter) {
  const NameCase cases[] = {
      {"identical", G("Varneth3内嵌.exe"), G("Varneth3内嵌.exe"), false, true},
      {"upper-case extension", G("Varneth3内嵌.EXE"), G("Varneth3内嵌.exe"), false, true},
      {"upper-case extension, case-sensitive", G("Varneth3内嵌.EXE"), G("Varneth3内嵌.exe"), true, false},
      {"mixed case letters", G("vARNETH3内嵌.Exe"), G("Varneth3内嵌.exe"), false, true},
      // 0x81 0x41 and 0x81 0x61 are two characters whose trail bytes are 'A' and 'a'
      {"trail bytes that look like letters", "\x81\x41.exe", "\x81\x61.exe", false, false},
      {"same trail letter", "\x81\x41.EXE", "\x81\x41.exe", false, true},
      {"other Chinese character", G("Varneth3内置.exe"), G("Varneth3内嵌.exe"), false, false},
      {"prefix only", G("Varneth3内嵌.ex"), G("Varneth3内嵌.exe"), false, false},
      {"empty against empty", "", "", false, true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameFileName(c.a, c.b, c.caseSensitive), c.same);
    EXPECT_EQ(SameFileName(c.b, c.a, c.caseSensitive), c.same);
  }
}

struct ContainsCase {
  const char* what;
  Text text, part;
  bool contained;
};

TEST(ContainsAtCharacterStart, MatchesOnlyWhereACharacterBegins) {
  const ContainsCase cases[] = {
      {"fragment in the middle", G("Varneth3 Dorvik内嵌 演示客户端"), G("Dorvik内嵌"), true},
      {"fragment at the start", G("Dorvik内嵌"), G("Dorvik内嵌"), true},
      {"letter case matters", G("dorvik内嵌"), G("Dorvik内嵌"), false},
      {"splash title", G("Varneth3 启动中"), G("Dorvik内嵌"), false},
      // 啊啊 is B0 A1 B0 A1: the bytes A1 B0 straddle two characters
      {"bytes across a character boundary", "\xB0\xA1\xB0\xA1", "\xA1\xB0", false},
      // 0x81 0x41 holds the byte 'A' as its trail
      {"ASCII letter as a trail byte", "\x81\x41", "A", false},
      {"ASCII letter after a character", "\x81\x41" "A", "A", true},
      {"whole character", "\xB0\xA1\xB0\xA1", "\xB0\xA1", true},
      {"empty part", G("任何"), "", true},
      {"part longer than text", "ab", "abc", false},
  };
  for (const ContainsCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ContainsAtCharacterStart(c.text, c.part), c.contained);
  }
}

TEST(ClientCommands, EachCommandHasItsExactBytes) {
  const std::pair<ClientCommand, Text> expected[] = {
      {ClientCommand::Mute, "\xBE\xB2\xD2\xF4"},
      {ClientCommand::Unmute, "\xBF\xAA\xD2\xF4"},
      {ClientCommand::ClearWhiteScreen, "\xC7\xE5\xC0\xED\xB0\xD7\xC6\xC1"},
      {ClientCommand::Refresh, "\xCB\xA2\xD0\xC2"},
      {ClientCommand::Embed, "\xD3\xCE\xCF\xB7\xC7\xB6\xC8\xEB"},
      {ClientCommand::Detach, "\xD3\xCE\xCF\xB7\xCD\xD1\xC0\xEB"},
  };
  for (const auto& [command, bytes] : expected) {
    EXPECT_EQ(CommandText(command), bytes);
    EXPECT_EQ(CommandNamed(bytes), command);
  }
  EXPECT_EQ(CommandNamed(G("游戏")), std::nullopt);
}

std::vector<std::optional<ClientCommand>> Commands(const std::vector<SplitItem>& items) {
  std::vector<std::optional<ClientCommand>> out;
  for (const SplitItem& item : items) out.push_back(item.command);
  return out;
}

TEST(SplitCommandStream, SplitsAnyCutOfTheStreamIntoTheSameCommands) {
  const Text stream = CommandText(ClientCommand::Mute) + CommandText(ClientCommand::Mute) +
                      CommandText(ClientCommand::Embed) + CommandText(ClientCommand::Detach) +
                      CommandText(ClientCommand::ClearWhiteScreen) + CommandText(ClientCommand::Refresh) +
                      CommandText(ClientCommand::Unmute);
  const std::vector<std::optional<ClientCommand>> expected = {
      ClientCommand::Mute,  ClientCommand::Mute,    ClientCommand::Embed, ClientCommand::Detach,
      ClientCommand::ClearWhiteScreen, ClientCommand::Refresh, ClientCommand::Unmute};
  // Every chunk size, from byte by byte to the whole stream in one piece.
  for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    SCOPED_TRACE(chunk);
    std::string pending;
    std::vector<std::optional<ClientCommand>> got;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      pending += stream.substr(at, chunk);
      for (const auto& c : Commands(SplitCommandStream(pending))) got.push_back(c);
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(pending.empty());
  }
}

TEST(SplitCommandStream, StrayBytesAreTakenAloneAndAnOpenTailWaits) {
  std::string pending = "x" + CommandText(ClientCommand::Refresh) + "\xD3\xCE\xCF\xB7";  // 刷新 then half of 游戏…
  const std::vector<SplitItem> items = SplitCommandStream(pending);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].command, std::nullopt);
  EXPECT_EQ(items[0].bytes, "x");
  EXPECT_EQ(items[1].command, ClientCommand::Refresh);
  EXPECT_EQ(pending, "\xD3\xCE\xCF\xB7");
  pending += "\xCD\xD1\xC0\xEB";
  const std::vector<SplitItem> rest = SplitCommandStream(pending);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].command, ClientCommand::Detach);
  // A tail that can no longer become a command does not block what follows.
  pending = "\xD3\xCE" "Z" + CommandText(ClientCommand::Mute);
  EXPECT_EQ(Commands(SplitCommandStream(pending)),
            (std::vector<std::optional<ClientCommand>>{std::nullopt, std::nullopt, std::nullopt, ClientCommand::Mute}));
  EXPECT_TRUE(pending.empty());
}

TEST(ClientPlace, DataFolderAndProgramPath) {
  EXPECT_EQ(DataFolderIn("C:\\Users\\a\\Documents"), "C:\\Users\\a\\Documents\\Varneth3Quelmar");
  EXPECT_EQ(DataFolderIn("C:\\Docs\\"), "C:\\Docs\\Varneth3Quelmar");
  EXPECT_EQ(ClientProgramPathIn("C:\\Docs"), G("C:\\Docs/Varneth3Quelmar/Varneth3内嵌.exe"));
  EXPECT_EQ(ClientExeName(), G("Varneth3内嵌.exe"));
  EXPECT_EQ(ClientTitleFragment(), G("Dorvik内嵌"));
}

TEST(ClientPlace, DetachedClientIsCentredWithCoordinatesCutTowardZero) {
  struct {
    int screenWidth, screenHeight;
    WindowPlace place;
  } const cases[] = {
      {1920, 1080, {490, 225, 940, 630}},
      {1365, 767, {212, 68, 940, 630}},
      {1280, 800, {170, 85, 940, 630}},
      // narrower than the client: -19.5 and -14.5 are cut toward zero
      {901, 601, {-19, -14, 940, 630}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenWidth);
    EXPECT_EQ(DetachedPlace(c.screenWidth, c.screenHeight), c.place);
  }
  EXPECT_EQ(EmbeddedPlace(kShapeRight), (WindowPlace{300, 0, 940, 590}));
  // At 144 DPI the client keeps the design's scale, as it has while embedded: 1410 × 945,
  // centred the same way (an odd size halves to .5, cut toward zero).
  const int width = ScaleDesign(kDetachedWidth, 144), height = ScaleDesign(kDetachedHeight, 144);
  EXPECT_EQ(DetachedPlace(2880, 1620, width, height), (WindowPlace{735, 337, 1410, 945}));
  EXPECT_EQ(DetachedPlace(1920, 1080, ScaleDesign(kDetachedWidth, 120), ScaleDesign(kDetachedHeight, 120)),
            (WindowPlace{372, 146, 1175, 788}));
}

TEST(ClientPlace, StyleWords) {
  // WS_POPUP | WS_VISIBLE | WS_CAPTION becomes WS_CHILD | WS_VISIBLE | WS_CAPTION
  EXPECT_EQ(ChildStyle(0x80000000u | 0x10000000u | 0x00C00000u), 0x40000000u | 0x10000000u | 0x00C00000u);
  // already a child without WS_POPUP: unchanged, so no write is needed
  EXPECT_EQ(ChildStyle(0x40000000u | 0x10000000u), 0x40000000u | 0x10000000u);
  // WS_OVERLAPPEDWINDOW | WS_VISIBLE as a borderless popup keeps only the system menu and boxes
  EXPECT_EQ(BorderlessPopupStyle(0x00CF0000u | 0x10000000u), 0x80000000u | 0x10000000u | 0x000B0000u);
}

}  // namespace
