#pragma once

#include <exception>

namespace editdb::host {

// What kind of failure stopped a run, as far as its outcome cares.

// Whether `failure` says the connection to the server broke under the call.
bool isConnectionLost(const std::exception_ptr& failure);

// Whether `failure` is a RollbackRefusal: the run refused, not failed.
bool isRefusal(const std::exception_ptr& failure);

}  // namespace editdb::host
