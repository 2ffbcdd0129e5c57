/*
 * Classifies a run's stored failure by rethrowing it and catching the one type that each question
 * tests for.
 */
#include "FailureKind.h"

#include "RollbackRefusal.h"

#include <editdb/dataaccess/DatabaseError.h>

namespace editdb::host {

bool isConnectionLost(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const dataaccess::DatabaseError& error) {
        return error.connectionLost();
    } catch (...) {
    }
    // Reached for a null pointer or for an exception of any other type.
    return false;
}

bool isRefusal(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const RollbackRefusal&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace editdb::host
