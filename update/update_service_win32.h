// Keeping the program and the client up to date: the update check that reads the signed
// bulletin and decides, and the two package downloads with their progress, digest check,
// extraction and the step after it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/background_call.h"
#include "support/file_path.h"
#include "support/text.h"
#include "update/bulletin.h"
#include "update/package_download_win32.h"
#include "update/update_view_win32.h"

struct UpdatePlaces {
  FilePath programFolder;  // the running program's folder, without a final backslash
  FilePath programFileName;  // its file name, without folder
  FilePath dataFolder;     // DataFolder
  Text baseUrl;          // the update server, scheme and host
  // The run-directory marker, which the updater reads to find the program: it is handed over
  // to only while the marker holds this program's own path.
  FilePath runMarker;
  std::vector<unsigned char> bulletinKey;  // the bulletin's public key (DER)
  // A package transfer ends, failed, unless done within this plus its size at 16 KiB/s
  // (tests shorten it).
  int packageTimeBaseMs = 120000;
};

// The bytes the button shows when the game may be entered.
const Text& EnterGameCaption();

class UpdateService {
 public:
  // `endProgram` ends the program (EndProgram(0)) when the updater takes over.
  UpdateService(UpdateView& view, UpdatePlaces places, std::function<void()> endProgram);
  // Stops a running transfer or extraction and waits for it and for the step after an
  // extraction: no thread of the service outlives it.
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // The whole check, on the calling thread (a worker of its own); message boxes block it.
  // Nothing it meets is thrown out of it: a failure reads as no bulletin.
  void UpdateCheck();
  void StartClientDownload();
  void StartUpdaterDownload();
  // Stops a running transfer without waiting for the window's thread.
  void StopDownload();

  // What the last check read: the bulletin counts only when it arrived whole within the
  // check's time, its signature holds and its release number is not below the kept one.
  UpdateBulletin Bulletin() const;
  int32_t PackageSize() const { return packageSize_.load(); }
  FilePath ClientProgramPath() const;
  FilePath UpdaterProgramPath() const;
  // True while a package is fetched, checked or extracted.
  bool PackageBusy() const { return download_.Running(); }
  // Adds a line below the change log in the display box (once), for as long as the service lives.
  void ShowNote(const Text& line) { ShowChangeLog(line); }
  // True once the last package's after-extraction step has run (tests wait for it).
  bool AfterExtractionDone() const { return afterExtractionDone_.load(); }

  // One of the two packages: the client's or the updater's.
  struct Package;

 private:
  Text FetchBulletin();
  bool AcceptRelease(const UpdateBulletin& bulletin, Text& why);
  void Check();
  void StartPackage(const Package& package);
  void OnTransferEvent(const Package& package, PackageDownload::Event event);
  void ExtractPackage(const Package& package);
  void AfterExtraction(const Text& zipName, const Text& stem);
  enum class HandOver {
    Started,      // the updater runs and the program was ended
    NotSigned,    // the updater in the data folder is not the one the bulletin names
    NotStarted,   // it is, but it did not start, or the marker does not name this program
  };
  HandOver HandOverToUpdater();
  // Why the updater could not find this program through the marker; empty when it can.
  Text RunMarkerProblem() const;
  void PackageFailed();
  void ArmButton();  // "进  入  游  戏", enabled
  // The change log in the display box, with the line of each failure met so far below it
  // (`newNote` joins them unless empty).
  void ShowChangeLog(const Text& newNote);
  void NoteKeptOldFiles(const std::u16string& folder);

  UpdateView& view_;
  const UpdatePlaces places_;
  const std::function<void()> endProgram_;
  mutable std::mutex bulletinLock_;
  UpdateBulletin bulletin_;
  PackageDownload download_;
  std::mutex displayLock_;
  std::vector<Text> notes_;  // under displayLock_
  std::mutex afterExtractionLock_;
  BackgroundCall afterExtraction_;
  std::atomic<int32_t> packageSize_{0};
  std::atomic<bool> afterExtractionDone_{false};
};
