/*
 * Shared helpers for the favourites tests: a temporary folder for each fixture, whole-file byte
 * reads and writes, building a file image from rows, and a StoreHarness. The harness connects a
 * FavouritesStore to a MemoryListView, to a GuiTaskQueue that stands in for the GUI thread, and to
 * hooks that record every message, status, remove menu, removed id and list refill. Tests pump
 * `gui` to run the store's posted work and then check what the hooks collected.
 */
#include "tests/feature_list/favourites_files.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

TempFolder::TempFolder() {
  // The static counter and the random number together give a distinct folder name to each fixture
  // in this process, and make a clash with test processes running at the same time unlikely.
  static std::atomic<int> serial{0};
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("favlist-" + std::to_string(random()) + "-" + std::to_string(serial++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // Uses the error_code overload so that a clean-up that fails, for example because a file is
  // still open, is ignored and the destructor does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Text GbkPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return Utf16ToGbk(path.u16string());
#else
  return Utf8ToGbk(path.string());
#endif
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
  }
  return found;
}

// Starts from the empty template, sets the count to n and the next id to n + 1, and appends
// records with ids 1 to n. For three rows the header holds 3 and 4, so a later add would take id
// 4.
std::string FavouritesFileOf(const std::vector<FeatureRow>& rows) {
  std::string bytes = EmptyFavouritesTemplate();
  WriteInt32(bytes, kFavouritesCountOffset, static_cast<std::int32_t>(rows.size()));
  WriteInt32(bytes, kFavouritesNextIdOffset, static_cast<std::int32_t>(rows.size() + 1));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bytes += EncodeFavouriteRecord(static_cast<std::int32_t>(i + 1), rows[i]);
  }
  return bytes;
}

FeatureRow MakeRow(const std::string& nameUtf8, const std::string& search) {
  FeatureRow row;
  row.功能名称 = Utf8ToGbk(nameUtf8);
  row.类型 = Utf8ToGbk("字节数组");
  row.搜索1 = search;
  row.替换1 = "00 00 24 40";
  row.使用说明 = Utf8ToGbk("提示：" + nameUtf8);
  return row;
}

namespace {
FavouritesHooks HooksFor(StoreHarness* h) {
  FavouritesHooks hooks;
  hooks.messageBox = [h](const Text& text, const Text& title) { h->messages.push_back({text, title}); };
  hooks.showStatus = [h](const Text& text, int ms) { h->statuses.emplace_back(text, ms); };
  hooks.popupRemoveMenu = [h] { ++h->removeMenus; };
  hooks.removed = [h](int32_t id) { h->removedIds.push_back(id); };
  // Captures FileRead and FileReadWhole at the moment the list is refilled, so tests can check
  // what the store knew when it first showed the loaded rows.
  hooks.listRefilled = [h] { h->refills.emplace_back(h->store.FileRead(), h->store.FileReadWhole()); };
  return hooks;
}
}  // namespace

StoreHarness::StoreHarness(const Text& path)
    : store(path, list, [this](std::function<void()> task) { gui.Post(std::move(task)); },
            HooksFor(this)) {}

void StoreHarness::Load() {
  store.StartLoad();
  // Pumps the queue until the store reports Loaded, or until 20 s pass, so a load that never
  // finishes cannot hang the test.
  gui.RunUntil([this] { return store.Loaded(); }, std::chrono::seconds(20));
}

std::vector<Text> StoreHarness::ListTexts() const {
  std::vector<Text> texts;
  for (int i = 0; i < list.ItemCount(); ++i) texts.push_back(list.ItemText(i));
  return texts;
}
