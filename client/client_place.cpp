#include "client/client_place.h"

const Text& ClientExeName() {
  static const Text name = Utf8ToGbk("Varneth3内嵌.exe");
  return name;
}

const Text& ClientTitleFragment() {
  static const Text fragment = Utf8ToGbk("Dorvik内嵌");
  return fragment;
}

FilePath DataFolderIn(const FilePath& documentsFolder) {
  const std::u16string& folder = documentsFolder.Utf16();
  const bool separated = !folder.empty() && folder.back() == u'\\';
  return documentsFolder + (separated ? "" : "\\") + "Varneth3Quelmar";
}

FilePath ClientProgramPathIn(const FilePath& documentsFolder) {
  return documentsFolder + "/Varneth3Quelmar/" + ClientExeName();
}

WindowPlace EmbeddedPlace(int shapeRight) { return {shapeRight, 0, kEmbeddedWidth, kEmbeddedHeight}; }

WindowPlace DetachedPlace(int screenWidth, int screenHeight, int width, int height) {
  // screen / 2 - size / 2 cut toward zero is (screen - size) / 2 with C++'s integer division
  // for an even size, also on a screen narrower than the client, where screen / 2 rounded
  // first would be one off; a scaled size may be odd, so the halves are taken in doubles.
  const auto centred = [](int screen, int size) { return static_cast<int>(screen / 2.0 - size / 2.0); };
  return {centred(screenWidth, width), centred(screenHeight, height), width, height};
}
