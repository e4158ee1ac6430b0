/*
 * Windows entry point: wWinMain ignores its arguments and hands the whole run to ProgramStart.
 */
#include <windows.h>

#include "app/program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { ProgramStart(); }
