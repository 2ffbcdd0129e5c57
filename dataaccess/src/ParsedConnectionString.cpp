#include "editdb/dataaccess/ParsedConnectionString.h"

#include "editdb/dataaccess/ConnectionStringError.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace dataaccess {
namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr std::string_view kOdbcPrefix = "odbc:";
constexpr std::string_view kHidden = "***";

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The span [first, last) of `text` with white space cut from both ends.
std::pair<std::size_t, std::size_t> trimmedSpan(std::string_view text, std::size_t first, std::size_t last) {
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    return {first, last};
}

std::string trimmed(std::string_view text) {
    const auto [first, last] = trimmedSpan(text, 0, text.size());
    return std::string(text.substr(first, last - first));
}

// One ';'-separated part of a connection string body, as found in the
// text; positions are offsets into the body. `key` is empty for a part
// with no '='. The value as written (braces and all, white space around it
// cut) spans [rawStart, rawEnd); a brace left open runs it to the end.
// [rawStart, shownEnd) is what redaction hides: the value and any stray
// text after its closing brace, which may be part of a secret.
struct Part {
    std::string_view text;
    std::string key;
    std::string value;
    std::size_t rawStart = 0;
    std::size_t rawEnd = 0;
    std::size_t shownEnd = 0;
    bool braceLeftOpen = false;
    std::string_view afterBrace;  // what stands between a closing brace and the ';'
};

// Reads the value that starts at `pos` into `part`: either up to the next
// ';', or a braced value up to its closing brace. Leaves `pos` on the ';'
// or the end.
void readValue(std::string_view body, std::size_t& pos, Part& part) {
    std::size_t start = pos;
    while (start < body.size() && body[start] == ' ') ++start;
    if (start < body.size() && body[start] == '{') {
        std::size_t i = start + 1;
        for (; i < body.size(); ++i) {
            if (body[i] != '}') {
                part.value += body[i];
            } else if (i + 1 < body.size() && body[i + 1] == '}') {
                part.value += '}';
                ++i;
            } else {
                break;
            }
        }
        part.braceLeftOpen = i >= body.size();
        pos = std::min(body.find(';', i), body.size());
        part.rawStart = start;
        part.rawEnd = part.braceLeftOpen ? body.size() : i + 1;
        part.afterBrace = body.substr(part.rawEnd, pos - part.rawEnd);
        part.shownEnd = trimmedSpan(body, part.rawStart, pos).second;
        return;
    }
    pos = std::min(body.find(';', start), body.size());
    std::tie(part.rawStart, part.rawEnd) = trimmedSpan(body, start, pos);
    part.value = std::string(body.substr(part.rawStart, part.rawEnd - part.rawStart));
    part.shownEnd = part.rawEnd;
}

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
            end = equals + 1;
            readValue(body, end, part);
        }
        part.text = body.substr(pos, end - pos);
        parts.push_back(std::move(part));
        pos = end + 1;
    }
    return parts;
}

// The key that a '=' at `equals` ends, as a driver writes it in a message:
// the letters, digits and `_-.` before it, white space between passed over.
std::string_view keyBefore(std::string_view message, std::size_t equals) {
    std::size_t end = equals;
    while (end > 0 && message[end - 1] == ' ') --end;
    std::size_t start = end;
    const auto isKeyCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    };
    while (start > 0 && isKeyCharacter(message[start - 1])) --start;
    return message.substr(start, end - start);
}

// Whether `message` holds `value` at `at`, whole: not the start of a
// longer word (Key=1 is not quoted by Key=10).
bool quotesWholeAt(std::string_view message, std::size_t at, std::string_view value) {
    if (message.compare(at, value.size(), value) != 0) return false;
    const std::size_t next = at + value.size();
    return next >= message.size() || !std::isalnum(static_cast<unsigned char>(message[next]));
}

// `message` with the value of each `KEY=value` pair of a secret key hidden,
// where that value is one of `secrets` (the longest tried first).
std::string hidePairs(std::string message, const std::vector<std::string>& secrets) {
    for (std::size_t equals = message.find('='); equals != std::string::npos; equals = message.find('=', equals + 1)) {
        if (!ParsedConnectionString::isSecretKey(keyBefore(message, equals))) continue;
        std::size_t value = equals + 1;
        while (value < message.size() && message[value] == ' ') ++value;
        for (const std::string& secret : secrets) {
            if (!quotesWholeAt(message, value, secret)) continue;
            message.replace(value, secret.size(), kHidden);
            break;
        }
    }
    return message;
}

// Where `message` next quotes `quotes`' first or second text at or after
// `from`, the earlier one (the first where both start there): its offset and
// which one; npos when neither is there.
std::pair<std::size_t, std::size_t> nextQuote(std::string_view message, std::size_t from,
                                              const std::string_view (&quotes)[2]) {
    std::pair<std::size_t, std::size_t> next{std::string_view::npos, 0};
    for (std::size_t which = 0; which < 2; ++which) {
        const std::size_t at = quotes[which].empty() ? std::string_view::npos : message.find(quotes[which], from);
        if (at < next.first) next = {at, which};
    }
    return next;
}

}  // namespace

// White space around the whole string is dropped, never taken into a file
// name or the last value: a name that needs it is written in braces.
ParsedConnectionString::ParsedConnectionString(std::string text) : text_(trimmed(text)) {
    if (startsWithIgnoringCase(text_, kOdbcPrefix)) {
        provider_ = Provider::Odbc;
        bodyOffset_ = kOdbcPrefix.size();
    } else if (startsWithIgnoringCase(text_, kSqlitePrefix)) {
        provider_ = Provider::Sqlite;
        bodyOffset_ = kSqlitePrefix.size();
    } else {
        provider_ = Provider::Sqlite;
        bareSqlitePath_ = true;
    }
    body_ = text_.substr(bodyOffset_);
}

std::vector<std::pair<std::string, std::string>> ParsedConnectionString::attributes() const {
    std::vector<std::pair<std::string, std::string>> attributes;
    if (bareSqlitePath_) return attributes;
    for (Part& part : splitParts(body_)) {
        if (!part.key.empty()) attributes.emplace_back(std::move(part.key), std::move(part.value));
    }
    return attributes;
}

void ParsedConnectionString::checkWellFormed() const {
    if (bareSqlitePath_) return;
    for (const Part& part : splitParts(body_)) {
        if (part.braceLeftOpen) throw ConnectionStringError("the brace after " + part.key + "= is never closed");
        if (trimmed(part.afterBrace).empty()) continue;
        // A secret's stray text may be part of the secret itself.
        const std::string stray = isSecretKey(part.key) ? std::string() : " ('" + trimmed(part.afterBrace) + "')";
        throw ConnectionStringError("text follows the closing brace of " + part.key + "'s value" + stray +
                                    ": a value in braces ends at its brace");
    }
}

void ParsedConnectionString::checkSettings(std::initializer_list<std::string_view> known) const {
    if (bareSqlitePath_) return;
    std::vector<std::string_view> seen;
    for (const Part& part : splitParts(body_)) {
        if (part.key.empty()) {
            if (trimmed(part.text).empty()) continue;  // an empty part, as after a trailing ';'
            throw ConnectionStringError("'" + std::string(part.text) + "' is not a KEY=VALUE setting");
        }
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

bool ParsedConnectionString::isSecretKey(std::string_view key) {
    const std::string lower = lowerCase(key);
    for (std::string_view word : {"pwd", "password", "secret", "token", "credential"})
        if (lower.find(word) != std::string::npos) return true;
    constexpr std::string_view kKey = "key";
    return lower.size() >= kKey.size() && lower.compare(lower.size() - kKey.size(), kKey.size(), kKey) == 0;
}

// Replaced from the last part back, so that the offsets of those before
// stay true. An empty secret shows "***" as well: that it is empty is
// something to hide too. A bare path is read as parts too: one that holds
// `PWD=` is far more likely a connection string whose prefix was mistyped
// (`obdc:`, `odbc ` ) than a file's name, and it would be shown, password
// and all, in the report and the open failure.
std::string ParsedConnectionString::redacted() const {
    std::string shown = text_;
    const std::vector<Part> parts = splitParts(body_);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!part->key.empty() && isSecretKey(part->key))
            shown.replace(bodyOffset_ + part->rawStart, part->shownEnd - part->rawStart, kHidden);
    }
    return shown;
}

// Read once, left to right, over the message as it came: each quote of the
// whole string, or else of its body, becomes its redacted form, and pairs
// are hidden only in the text between quotes, so that nothing put in is
// looked at again (the redacted form of `PWD=` at the end begins with the
// body itself). Secrets are tried as written and as read ({a}}b} and a}b),
// the longest first.
std::string ParsedConnectionString::redactQuotesIn(std::string_view message) const {
    bool anySecret = false;  // an empty one too: redacted() shows it as "***"
    std::vector<std::string> secrets;
    for (const Part& part : splitParts(body_)) {
        if (part.key.empty() || !isSecretKey(part.key)) continue;
        anySecret = true;
        for (std::string secret : {part.value, body_.substr(part.rawStart, part.rawEnd - part.rawStart)})
            if (!secret.empty()) secrets.push_back(std::move(secret));
    }
    if (!anySecret) return std::string(message);
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const std::string shown = redacted();
    const std::string_view quotes[2] = {text_, body_};
    const std::string_view replacements[2] = {shown, std::string_view(shown).substr(bodyOffset_)};
    std::string hidden;
    std::size_t from = 0;
    for (auto [at, which] = nextQuote(message, from, quotes); at != std::string_view::npos;
         std::tie(at, which) = nextQuote(message, from, quotes)) {
        hidden += hidePairs(std::string(message.substr(from, at - from)), secrets);
        hidden += replacements[which];
        from = at + quotes[which].size();
    }
    return hidden + hidePairs(std::string(message.substr(from)), secrets);
}

}  // namespace dataaccess
