#pragma once

#include "editdb/dataaccess/Export.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dataaccess {

// A connection string read into its parts. It names its provider by a
// prefix, matched without regard to case, and carries `key=value`
// attributes separated by ';'. A value may be wrapped in braces to hold ';'
// or '=' ({a;b}); "}}" inside braces stands for one '}'.
//
//   /path/to/file.db                    SQLite file, default settings
//   sqlite:Database=/path/f.db;BusyTimeout=2000
//   odbc:Driver={...};Database=...      handed to the ODBC driver manager
//
// A secret is the value of a key named PWD or Password, or whose name holds
// pwd, password, secret, token or credential, or ends in key (all without
// regard to case). Secrets are hidden where they stand, never by searching
// for their text: a short one (Key=1) garbles nothing else.
class DATAACCESS_API ParsedConnectionString {
public:
    enum class Provider { Sqlite, Odbc };

    // Never throws: even a malformed string can be shown redacted. White
    // space around the whole text is dropped.
    explicit ParsedConnectionString(std::string text);

    Provider provider() const noexcept { return provider_; }
    // The text after the provider prefix (for a bare path, the path itself).
    const std::string& body() const noexcept { return body_; }
    // The value of the first attribute whose key matches, ignoring case.
    std::optional<std::string> attribute(std::string_view key) const;
    // Throws ConnectionStringError, naming what is wrong, for a brace left
    // open or text between a closing brace and the next ';'. Every
    // provider asks this first.
    void checkWellFormed() const;
    // Throws ConnectionStringError, naming what is wrong, for a part that is
    // not KEY=VALUE, a key not among `known` (matched without regard to
    // case) or a key given twice. A bare path passes.
    void checkSettings(std::initializer_list<std::string_view> known) const;
    // Every attribute in the order written, values unbraced; none for a
    // bare path.
    std::vector<std::pair<std::string, std::string>> attributes() const;

    // Whether `key` names a secret, whatever the provider.
    static bool isSecretKey(std::string_view key);
    // The whole text with each secret's value, as written, replaced by
    // "***": the only form fit for a message, a trace or a report.
    std::string redacted() const;
    // `message` (a database's or driver's) with each quote of this string
    // hidden: the whole text, or the part after the prefix, becomes its
    // redacted form, and a secret key's `KEY=value` pair quoting one of
    // this string's secrets (as written or as read) shows "***" for the
    // value. Nothing else in the message changes.
    std::string redactQuotesIn(std::string_view message) const;

private:
    std::string text_;
    Provider provider_;
    std::size_t bodyOffset_ = 0;  // where the body starts within text_
    std::string body_;
    bool bareSqlitePath_ = false;
};

}  // namespace dataaccess
