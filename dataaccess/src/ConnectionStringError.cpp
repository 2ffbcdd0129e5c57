/*
 * Defines the connection string error's destructor here, out of line, and nothing else.
 */
#include "editdb/dataaccess/ConnectionStringError.h"

namespace dataaccess {

ConnectionStringError::~ConnectionStringError() = default;

}  // namespace dataaccess
