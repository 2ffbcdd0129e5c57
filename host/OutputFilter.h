#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace editdb::host {

// Everything the host prints passes through here, so that no output can
// carry the connection's password or move a terminal's cursor.
class OutputFilter {
public:
    // Collects the secrets of `connectionString` (its PWD and Password values).
    explicit OutputFilter(const std::string& connectionString);

    // `text` (UTF-8) with each password value replaced by "***" and
    // escaped as escapeControls() does.
    std::string operator()(std::string_view text) const;
    std::string operator()(std::u16string_view text) const;

    // `text` with each password value replaced by "***", and nothing else
    // changed: for the report, which escapes as it writes (or not, as JSON).
    std::string hide(std::string_view text) const;
    std::string hide(std::u16string_view text) const;

private:
    std::vector<std::string> secrets_;
};

// `text` with everything that could steer a terminal written as an escape:
// \r, \n and \t; \x1b for any other C0 control, DEL, and each byte that is
// not part of well-formed UTF-8 (\xff); \u{009b} for a C1 control, a line
// or paragraph separator, or a bidirectional control (\u{202e}). The result
// is well-formed UTF-8. A backslash stays as it is, so
// escaping twice changes nothing.
std::string escapeControls(std::string_view text);

}  // namespace editdb::host
