#pragma once

#include <stdexcept>

namespace editdb::host {

// A run, or one of its statements, refused because the rollback it relies
// on could not undo it; its message says why, ready for standard error.
class RollbackRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace editdb::host
