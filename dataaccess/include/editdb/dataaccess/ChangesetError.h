#pragma once

#include "editdb/dataaccess/Export.h"

#include <stdexcept>

namespace dataaccess {

// A changeset that cannot be read (damaged, cut short, not a changeset at
// all) or that no longer fits the database it is to be applied to (a
// column gone, a key changed). Found before any of it is applied; the
// message says what and where, and is fit for output.
class DATAACCESS_API ChangesetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Out of line: the key function that anchors the type's identity in this library.
    ~ChangesetError() override;
};

}  // namespace dataaccess
