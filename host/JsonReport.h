#pragma once

#include "Report.h"

#include <ostream>

namespace editdb::host {

// The whole report as one JSON document, for a script to read: the same
// facts as the printed report, every row of the record included, texts
// exactly as received (passwords hidden), and the exit status. The README
// describes its shape.
void printJson(std::ostream& out, const Report& report, int exitStatus);

}  // namespace editdb::host
