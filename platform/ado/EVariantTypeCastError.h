#pragma once

#include "Exception.h"

namespace ado {

// A tagged value that cannot be converted to the type asked for.
class EVariantTypeCastError : public Exception {
public:
    EVariantTypeCastError(const std::string &fromType, const std::string &toType)
        : Exception("Could not convert variant of type (" + fromType + ") into type (" + toType + ")") {}
};

} // namespace ado
