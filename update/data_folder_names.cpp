#include "update/data_folder_names.h"

#include "support/data_folder_files.h"
#include "support/text.h"

const char16_t kExtractFolderPrefix[] = u".extract-";
const char16_t kExtractLockName[] = u".extract.lock";

const std::vector<std::u16string>& DataFolderOwnFiles() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> all;
    for (const char* name : kDataFolderOwnFiles) all.push_back(Utf8ToUtf16(name));
    return all;
  }();
  return names;
}

namespace {

// The names compared are ASCII and Chinese characters, which have no case.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

std::u16string Folded(std::u16string text) {
  for (char16_t& c : text) c = Fold(c);
  return text;
}

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A name Windows may hold as the short alias of a long one: at most eight characters, a dot
// and at most three, with a '~' in it.
bool MayBeShortAlias(const std::u16string& name) {
  if (name.find(u'~') == std::u16string::npos) return false;
  const size_t dot = name.find(u'.');
  if (dot == std::u16string::npos) return name.size() <= 8;
  return dot <= 8 && name.size() - dot - 1 <= 3 && name.find(u'.', dot + 1) == std::u16string::npos;
}

}  // namespace

bool NamesDataFolderOwnFile(const std::u16string& component) {
  const std::u16string name = Folded(component);
  if (StartsWith(name, Folded(kExtractFolderPrefix)) || name == Folded(kExtractLockName)) return true;
  for (const std::u16string& own : DataFolderOwnFiles()) {
    const std::u16string folded = Folded(own);
    if (name == folded || StartsWith(name, folded + u'.')) return true;
  }
  return MayBeShortAlias(name);
}
