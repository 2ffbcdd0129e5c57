/*
 * Gives UnsupportedError its defaulted destructor, defined here rather than inline.
 */
#include "editdb/dataaccess/UnsupportedError.h"

namespace dataaccess {

UnsupportedError::~UnsupportedError() = default;

}  // namespace dataaccess
