#pragma once

#include "Exception.h"

namespace ado {

// The components' own checks, e.g. "ADOQuery4: Field 'sonurl' not found".
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    // "%s: %s" with the component's name.
    EDatabaseError(const std::string &componentName, const std::string &text)
        : Exception(componentName.empty() ? text : componentName + ": " + text) {}
};

} // namespace ado
