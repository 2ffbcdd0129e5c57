#include "dataaccess/ChangesetError.h"

namespace dataaccess {

ChangesetError::~ChangesetError() = default;

}  // namespace dataaccess
