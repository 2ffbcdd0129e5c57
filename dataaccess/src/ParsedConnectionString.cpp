#include "dataaccess/ParsedConnectionString.h"

#include "dataaccess/ConnectionStringError.h"

#include <algorithm>
#include <cctype>

namespace dataaccess {
namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr std::string_view kOdbcPrefix = "odbc:";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string_view text) {
    const auto notSpace = [](char c) { return !std::isspace(static_cast<unsigned char>(c)); };
    const auto first = std::find_if(text.begin(), text.end(), notSpace);
    const auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

bool longerFirst(const std::string& a, const std::string& b) { return a.size() > b.size(); }

bool isPasswordKey(std::string_view key) {
    return equalsIgnoringCase(key, "PWD") || equalsIgnoringCase(key, "Password");
}

// Reads one value starting at `pos`: either up to the next ';', or a braced
// value up to its closing brace. Leaves `pos` on the ';' or the end, and
// `braceLeftOpen` true when a brace has no closing one.
std::string readValue(std::string_view body, std::size_t& pos, bool& braceLeftOpen) {
    std::size_t start = pos;
    while (start < body.size() && body[start] == ' ') ++start;
    if (start < body.size() && body[start] == '{') {
        std::string value;
        std::size_t i = start + 1;
        for (; i < body.size(); ++i) {
            if (body[i] != '}') {
                value += body[i];
            } else if (i + 1 < body.size() && body[i + 1] == '}') {
                value += '}';
                ++i;
            } else {
                break;
            }
        }
        braceLeftOpen = i >= body.size();
        pos = std::min(body.find(';', i), body.size());
        return value;
    }
    pos = std::min(body.find(';', start), body.size());
    return trimmed(body.substr(start, pos - start));
}

// One ';'-separated part of a connection string body, as found in the text:
// `text` is the raw part without its ';'; `key` is empty for a part with no '='.
struct Part {
    std::string_view text;
    std::string key;
    std::string value;
    std::size_t valueOffset = 0;  // where the raw value starts within `text`
    bool braceLeftOpen = false;
};

std::vector<Part> splitParts(std::string_view body) {
    std::vector<Part> parts;
    std::size_t pos = 0;
    while (pos < body.size()) {
        Part part;
        const std::size_t equals = body.find('=', pos);
        const std::size_t semicolon = body.find(';', pos);
        std::size_t end = std::min(semicolon, body.size());
        if (equals != std::string_view::npos && equals < end) {
            part.key = trimmed(body.substr(pos, equals - pos));
            part.valueOffset = equals + 1 - pos;
            end = equals + 1;
            part.value = readValue(body, end, part.braceLeftOpen);
        }
        part.text = body.substr(pos, end - pos);
        parts.push_back(std::move(part));
        pos = end + 1;
    }
    return parts;
}

}  // namespace

ParsedConnectionString::ParsedConnectionString(std::string text) : text_(std::move(text)) {
    if (startsWith(text_, kOdbcPrefix)) {
        provider_ = Provider::Odbc;
        body_ = text_.substr(kOdbcPrefix.size());
    } else if (startsWith(text_, kSqlitePrefix)) {
        provider_ = Provider::Sqlite;
        body_ = text_.substr(kSqlitePrefix.size());
    } else {
        provider_ = Provider::Sqlite;
        body_ = text_;
        bareSqlitePath_ = true;
    }
}

std::vector<std::pair<std::string, std::string>> ParsedConnectionString::attributes() const {
    std::vector<std::pair<std::string, std::string>> attributes;
    if (bareSqlitePath_) return attributes;
    for (Part& part : splitParts(body_)) {
        if (!part.key.empty()) attributes.emplace_back(std::move(part.key), std::move(part.value));
    }
    return attributes;
}

void ParsedConnectionString::checkSettings(std::initializer_list<std::string_view> known) const {
    if (bareSqlitePath_) return;
    std::vector<std::string_view> seen;
    for (const Part& part : splitParts(body_)) {
        if (part.key.empty()) {
            if (trimmed(part.text).empty()) continue;  // an empty part, as after a trailing ';'
            throw ConnectionStringError("'" + std::string(part.text) + "' is not a KEY=VALUE setting");
        }
        if (part.braceLeftOpen) throw ConnectionStringError("the brace after " + part.key + "= is never closed");
        const auto name = std::find_if(known.begin(), known.end(),
                                       [&](std::string_view candidate) { return equalsIgnoringCase(candidate, part.key); });
        if (name == known.end()) {
            std::string list;
            for (std::string_view candidate : known) list += (list.empty() ? "" : ", ") + std::string(candidate);
            throw ConnectionStringError("unknown setting '" + part.key + "' (known: " + list + ")");
        }
        if (std::find(seen.begin(), seen.end(), *name) != seen.end())
            throw ConnectionStringError("the setting " + std::string(*name) + " is given twice");
        seen.push_back(*name);
    }
}

std::optional<std::string> ParsedConnectionString::attribute(std::string_view key) const {
    if (bareSqlitePath_) {
        if (equalsIgnoringCase(key, "Database")) return body_;
        return std::nullopt;
    }
    for (auto& [name, value] : attributes()) {
        if (equalsIgnoringCase(name, key)) return value;
    }
    return std::nullopt;
}

// A braced value is a secret twice over: as read ({a}}b} is a}b) and as
// written, since the text itself quotes it in its written form.
std::vector<std::string> ParsedConnectionString::secrets() const {
    std::vector<std::string> found;
    if (bareSqlitePath_) return found;
    for (const Part& part : splitParts(body_)) {
        if (!isPasswordKey(part.key)) continue;
        for (std::string secret : {part.value, trimmed(part.text.substr(part.valueOffset))})
            if (!secret.empty() && std::find(found.begin(), found.end(), secret) == found.end())
                found.push_back(std::move(secret));
    }
    return found;
}

std::string ParsedConnectionString::redacted() const { return hideSecrets(text_, secrets()); }

std::string hideSecrets(std::string text, const std::vector<std::string>& secrets) {
    std::vector<std::string> ordered(secrets);
    std::stable_sort(ordered.begin(), ordered.end(), longerFirst);
    constexpr std::string_view kHidden = "***";
    for (const std::string& secret : ordered) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kHidden.size()))
            text.replace(at, secret.size(), kHidden);
    }
    return text;
}

}  // namespace dataaccess
