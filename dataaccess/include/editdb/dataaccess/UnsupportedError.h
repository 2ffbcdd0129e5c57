#pragma once

#include "editdb/dataaccess/Export.h"

#include <stdexcept>

namespace dataaccess {

// Asked of a provider in a form it does not take: a record of changed rows
// of another kind than its own to apply, say. Found before anything is sent.
class DATAACCESS_API UnsupportedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
    // Out of line: the key function that anchors the type's identity in this library.
    ~UnsupportedError() override;
};

}  // namespace dataaccess
