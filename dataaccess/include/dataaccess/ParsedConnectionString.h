#pragma once

#include "dataaccess/Export.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dataaccess {

// A connection string read into its parts. It names its provider by a
// prefix and carries `key=value` attributes separated by ';'. A value may be
// wrapped in braces to hold ';' or '=' ({a;b}); "}}" inside braces stands
// for one '}'.
//
//   /path/to/file.db                    SQLite file, default settings
//   sqlite:Database=/path/f.db;BusyTimeout=2000
//   odbc:Driver={...};Database=...      handed to the ODBC driver manager
class DATAACCESS_API ParsedConnectionString {
public:
    enum class Provider { Sqlite, Odbc };

    explicit ParsedConnectionString(std::string text);

    Provider provider() const noexcept { return provider_; }
    // The text after the provider prefix (for a bare path, the path itself).
    const std::string& body() const noexcept { return body_; }
    // The value of the first attribute whose key matches, ignoring case.
    std::optional<std::string> attribute(std::string_view key) const;
    // Throws ConnectionStringError, naming what is wrong, for a part that is
    // not KEY=VALUE, a brace left open, a key not among `known` (matched
    // without regard to case) or a key given twice. A bare path passes.
    void checkSettings(std::initializer_list<std::string_view> known) const;
    // Every attribute in the order written, values unbraced; none for a
    // bare path.
    std::vector<std::pair<std::string, std::string>> attributes() const;

    // The values of every PWD or Password attribute, each as read and as
    // written (braces and all), for hideSecrets.
    std::vector<std::string> secrets() const;
    // The whole text with its secrets hidden: the only form fit for a
    // message, a trace or a report.
    std::string redacted() const;

private:
    std::string text_;
    Provider provider_;
    std::string body_;
    bool bareSqlitePath_ = false;
};

// `text` with every occurrence of each of `secrets` replaced by "***", the
// longest first, so that a secret holding another is hidden whole.
DATAACCESS_API std::string hideSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace dataaccess
