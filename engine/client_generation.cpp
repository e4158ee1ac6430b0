#include "engine/client_generation.h"

#include <atomic>

namespace {

// Begun on the window thread only; read there and by the command-line tool.
std::atomic<uint64_t> generation{1};

}  // namespace

uint64_t ClientGeneration() { return generation.load(std::memory_order_relaxed); }

void BeginClientGeneration() { generation.fetch_add(1, std::memory_order_relaxed); }
