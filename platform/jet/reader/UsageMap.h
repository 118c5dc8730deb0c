#pragma once

#include "PageSource.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet::reader {

// The pages a usage map marks, in ascending order, each once. `map` is the map's
// row (its type byte first): inline (a start page and a bitmap) or by reference
// (a list of bitmap pages). A page beyond the file is damage; `what` names the
// map in messages.
std::vector<std::uint32_t> usageMapPages(const PageSource &pages, std::span<const std::uint8_t> map,
                                         const std::string &what);

} // namespace jet::reader
