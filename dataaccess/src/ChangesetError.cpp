/*
 * Defines the changeset error's destructor here, out of line, and nothing else.
 */
#include "editdb/dataaccess/ChangesetError.h"

namespace dataaccess {

ChangesetError::~ChangesetError() = default;

}  // namespace dataaccess
