// Finding, starting and ending the game client's process and its window.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>

#include "client/started_client_win32.h"
#include "support/file_path.h"
#include "support/text.h"

// The first process in the process list whose executable file name equals `name`; 0 when
// there is none or the list cannot be taken.
uint32_t FindProcessByName(const Text& name, bool caseSensitive);
// The same test over a snapshot of everything, never case-sensitive.
bool ProcessExists(const Text& name);
// Ends the process with exit code 0; true when the termination call succeeded.
bool KillProcess(uint32_t processId);

// Walks the top-level windows, handling window messages between steps, until it meets the
// first (visible, unless visibleOnly is false) window of the process; that one window
// decides: it is returned when its title contains titlePart and its class name contains
// classPart (each only when given), otherwise the answer is 0. No answer within timeoutMs
// (none or -1: kWindowSearchLimitMs; 0: one look at the windows as they are) gives 0, and so
// does a process that ends (or is not there) before such a window was met: the search then
// ends at once.
HWND FindProcessWindow(uint32_t processId, const std::optional<Text>& titlePart,
                       const std::optional<Text>& classPart, std::optional<int64_t> timeoutMs,
                       bool visibleOnly = true);

// Starts the program with its window hidden, waits at most 1000 ms for its first input
// idle and returns the process it created; the empty client when it could not be started.
StartedClient StartClient(const FilePath& path);

// The user's documents folder as the shell reports it (no trailing backslash added), and
// DataFolder below it (+ "\Varneth3Quelmar"). Both stay in UTF-16, as the shell gives them:
// a folder name GBK cannot hold stays whole, and every file of the program's own goes
// through them.
FilePath DocumentsFolderPath();
FilePath DataFolderPath();
// Where the client is started from: the documents folder + "/Varneth3Quelmar/Varneth3内嵌.exe".
FilePath ClientProgramPath();
