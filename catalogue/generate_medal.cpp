// 勋章开物品修改: what a medal opens into is an item code of fixed length.
#include "catalogue/generators.h"
#include "catalogue/swap_by_code_length.h"
#include "catalogue/table_reader.h"

void GenerateMedal(const Text& key, bool accumulate, GeneratorRun& run) {
  static const Text kHead = Gbk("提示：直接修改，修改成功后即可使用【");
  static const Text kTail = Gbk("】。");
  struct Medal {
    Text key;
    const char* length;
    const char* baseCode;
  };
  static const Medal kMedals[] = {{Gbk("黄金勋章开出"), "6", "wpqhs1"},
                                  {Gbk("钻石勋章开出"), "7", "ptnmwsz"}};
  FeatureRow row;
  for (const Medal& medal : kMedals) {
    if (run.Stopped()) return;
    // The section key is also the name prefix, and the instructions quote the whole name.
    if (SectionRuns(key, medal.key, accumulate))
      SwapByCodeLength(medal.length, {medal.baseCode}, medal.key, kHead + medal.key, kTail, row,
                       run);
  }
}
