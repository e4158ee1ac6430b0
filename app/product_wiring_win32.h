// The product's wiring: what each window does when it hands over to the next one or ends
// the program. The windows only call the callbacks in their options; this file alone knows
// that entering the game opens the main window and that closing ends the program.
#pragma once
#include "app/main_window_win32.h"
#include "app/start_window_win32.h"

// The product's options: this program, DataFolder, the built-in update server and key;
// entering the game starts the client and opens the main window.
StartWindowOptions ProductStartWindowOptions();
// The product's options: the files in DataFolder and EndProgram.
MainWindowOptions ProductMainWindowOptions();
// What "进  入  游  戏" does: starts the client at `main.clientPath` and opens the main window
// with `main`, hosting that very process. A client that cannot be started is not reported
// here: the main window says what is missing.
void EnterGame(const MainWindowOptions& main);
// Opens the start window with the product's options.
void OpenStartWindow();
