#pragma once

#include "editdb/dataaccess/Export.h"

#include <stdexcept>

namespace dataaccess {

// A connection string that no provider can use (a setting out of range,
// say): found before anything is sent to a database. Its message is fit
// for output; it never quotes a password.
class DATAACCESS_API ConnectionStringError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
    // Out of line: the key function that anchors the type's identity in this library.
    ~ConnectionStringError() override;
};

}  // namespace dataaccess
