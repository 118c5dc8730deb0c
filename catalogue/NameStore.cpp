#include "NameStore.h"

#include <limits>
#include <stdexcept>

NameStore::Number NameStore::add(std::string_view name) {
    if (name.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size() ||
        ends_.size() >= std::numeric_limits<Number>::max())
        throw std::length_error("NameStore: more than 4 GB of names");
    bytes_.append(name);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    return static_cast<Number>(ends_.size() - 1);
}
