// The generation of the game client's memory. 刷新, 清理白屏, 崩溃修复 (at its start, before
// it waits for the new window) and a new client process each begin a new one: the game is
// then built anew at other addresses. What an operation found under one generation is
// written and recorded only while that generation lasts, and every record of what was
// written carries its generation, so nothing found in the old game is ever written into,
// or restored in, the new one.
#pragma once
#include <cstdint>

uint64_t ClientGeneration();
void BeginClientGeneration();
