#pragma once

#include <editdb/dataaccess/ParsedConnectionString.h>

#include <string>
#include <string_view>

namespace editdb::host {

// Every message the host prints passes through here, so that none can
// carry the connection's secrets or move a terminal's cursor. Statements
// and file names never do: they are shown as they are, only escaped.
class OutputFilter {
public:
    // Reads `connectionString` for what it holds as secrets; never throws.
    explicit OutputFilter(const std::string& connectionString);

    // `message` (UTF-8) with its quotes of the connection string hidden,
    // escaped as escapeControls() does.
    std::string operator()(std::string_view message) const;

    // `message` with its quotes of the connection string hidden, and
    // nothing else changed: for the report, which escapes as it writes (or
    // not, as JSON).
    std::string hide(std::string_view message) const;

    // The connection string with its secrets' values shown as "***".
    std::string connection() const;

private:
    dataaccess::ParsedConnectionString connection_;
};

// `text` with everything that could steer a terminal written as an escape:
// \r, \n and \t; \x1b for any other C0 control, DEL, and each byte that is
// not part of well-formed UTF-8 (\xff); \u{009b} for a C1 control, a line
// or paragraph separator, or a bidirectional control (\u{202e}). The result
// is well-formed UTF-8. A backslash stays as it is, so
// escaping twice changes nothing.
std::string escapeControls(std::string_view text);

}  // namespace editdb::host
