#pragma once
// Shared by the context tests: the fixture page table and whole-file reads.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "context/page_table.h"

namespace fixture {

// The table the embedder builds over tests/unit/context/pages.
const context::PageTable& pages();

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fixture
