/*
 * Writes and reads undo files. An undo file is a text header naming the program, the time and the
 * origin (a database file's path and identity, or a server and a database), followed by each
 * recorded table's columns and key positions. After the header come the record of changes as raw
 * bytes, a line end, and a SHA-256 line over everything before it. Writing goes through framing(),
 * which first reads the payload back as the reader will and counts its changes, and throws rather
 * than frame a record that cannot be read back. Reading checks the first line's format number,
 * then walks the header with HeaderReader, checks the file's exact length and its checksum, and
 * only then decodes the rows and compares their count with the header's. A format-1 file is a bare
 * changeset after its first line, with no origin, its tables taken from the changeset itself.
 */
#include "UndoFile.h"

#include "UtcTime.h"
#include "platform/File.h"
#include "platform/Sha256.h"

#include <editdb/dataaccess/ChangesetError.h>
#include <editdb/dataaccess/OdbcRecordFormat.h>
#include <editdb/dataaccess/SqliteChangesetFormat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace editdb::host {
namespace {

// The first line is this text, followed by the format number in decimal and a line end.
constexpr std::string_view kFirstLineStart = "editdb-host undo file ";
// The payload line names one of these two kinds, and the kind must agree with whether the header
// has a server line.
constexpr std::string_view kSqlitePayload = "sqlite-changeset";
constexpr std::string_view kOdbcPayload = "odbc-rows";
constexpr std::string_view kChecksumLabel = "sha256 ";
// "sha256 ", 64 hexadecimal digits and a line end.
constexpr std::size_t kChecksumLineBytes = kChecksumLabel.size() + 64 + 1;

// SQLite's changeset functions take a changeset's size as an int; an ODBC
// record is held to the same bound.
constexpr std::uint64_t kMostChangesetBytes = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
// Room for tens of thousands of tables of the widest kind.
constexpr std::uint64_t kMostHeaderBytes = 64u << 20;
// The largest header, the largest payload, the payload's line end and the checksum line together.
// readUndoFile refuses a bigger file before it reads any of it.
constexpr std::uint64_t kMostFileBytes = kMostHeaderBytes + kMostChangesetBytes + 1 + kChecksumLineBytes;
// SQLite's own ceiling on a table's columns.
constexpr std::uint64_t kMostColumns = 32767;

// Every message starts with "not a valid undo file: ", so that readUndoFile can put "'path' is "
// in front of it.
[[noreturn]] void invalid(const std::string& reason) { throw UndoFileError("not a valid undo file: " + reason); }

// Each byte that is not printable ASCII, a space or '%' as %XX, so that a
// field never holds a space or a line end and any name comes back as it was.
std::string encoded(std::string_view text) {
    // Bytes 0x21 to 0x7E other than '%' are kept as they are. Everything else is written with
    // uppercase digits, so "a b%" becomes "a%20b%25" and the byte 0xC3 becomes "%C3".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && c != '%') {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
    }
    return out;
}

// Accepts both cases of hex digit. A lowercase escape is still refused later, by decoded()'s
// re-encoding check.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string hexText(const platform::Sha256::Digest& digest) {
    // Uses lowercase digits, two per byte, so SHA-256's 32-byte digest gives the 64 characters
    // counted in kChecksumLineBytes.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string checksumLine(std::initializer_list<std::string_view> parts) {
    platform::Sha256 sha;
    // The parts are hashed in order as one stream. So the writer's {header, payload, "\n"} and the
    // reader's single span from the file's start to the payload's line end give the same digest.
    for (std::string_view part : parts) sha.update(part);
    return std::string(kChecksumLabel) + hexText(sha.finish()) + "\n";
}

std::string_view payloadName(dataaccess::ChangeRecordKind kind) {
    // Any kind other than OdbcRows is named as a SQLite changeset. changesOf has already refused
    // every other kind before a header is built.
    return kind == dataaccess::ChangeRecordKind::OdbcRows ? kOdbcPayload : kSqlitePayload;
}

// A file's origin is its path and identity; a server's, the server and the
// database's name.
std::string headerOf(const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                     dataaccess::ChangeRecordKind kind, std::size_t changes, std::size_t bytes) {
    // The header begins with the first line, so the checksum over header and payload covers it
    // too. The reader expects the lines in exactly the order written here.
    std::string header = std::string(kFirstLineStart) + std::to_string(kUndoFileFormat) + "\n";
    header += "program " + encoded(origin.program) + " " + encoded(origin.version) + "\n";
    // The time is written without encoding. parseFormat2 accepts it only where isUtcTimestamp
    // does.
    header += "written " + origin.written + "\n";
    if (kind == dataaccess::ChangeRecordKind::OdbcRows) {
        header += "server " + encoded(origin.serverName) + " " + encoded(origin.serverVersion) + "\n";
        header += "database " + encoded(origin.database) + "\n";
    } else {
        header += "database " + encoded(origin.database) + "\n";
        // An empty identity is written as "-", and readOrigin turns "-" back into the empty
        // string.
        header += "identity " + (origin.identity.empty() ? std::string("-") : encoded(origin.identity)) + "\n";
    }
    for (const dataaccess::RecordedTable& table : tables) {
        header += "table " + encoded(table.name) + "\n";
        for (const dataaccess::RecordedColumn& column : table.columns) {
            header += "column " + encoded(column.name) + " " + encoded(column.declaredType);
            // A keyPosition of 0 marks a column outside the key. Key columns get " key N", where N
            // counts from 1.
            if (column.keyPosition != 0) header += " key " + std::to_string(column.keyPosition);
            header += "\n";
        }
    }
    // The change count comes from reading the payload back. The byte count is what the reader uses
    // to find where the payload ends.
    return header + "payload " + std::string(payloadName(kind)) + " " + std::to_string(changes) + " changes " +
           std::to_string(bytes) + " bytes\n";
}

bool sameTables(const std::vector<dataaccess::RecordedTable>& a, const std::vector<dataaccess::RecordedTable>& b) {
    const auto sameColumn = [](const dataaccess::RecordedColumn& x, const dataaccess::RecordedColumn& y) {
        return x.name == y.name && x.declaredType == y.declaredType && x.keyPosition == y.keyPosition;
    };
    // The four-iterator form of std::equal makes lists of different lengths unequal. Names, types
    // and key positions are compared exactly, in order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
        return x.name == y.name && std::equal(x.columns.begin(), x.columns.end(), y.columns.begin(), y.columns.end(), sameColumn);
    });
}

// An ODBC record's rows, read whole, and checked against the tables and
// the origin that the header gives for it. Throws ChangesetError, or
// std::runtime_error for a record that is not the header's.
std::vector<dataaccess::ChangedRow> odbcRowsOf(const std::string& payload, const UndoOrigin& origin,
                                               const std::vector<dataaccess::RecordedTable>& tables) {
    // Both the record's tables and the origin it carries are compared with the header's, so a
    // header cannot describe a record taken elsewhere.
    dataaccess::ChangeSet record = dataaccess::readOdbcRecord(payload);
    if (!sameTables(record.tables, tables)) throw std::runtime_error("its tables are not those the header gives");
    const dataaccess::OdbcRecordOrigin taken = dataaccess::odbcRecordOrigin(payload);
    if (taken.serverName != origin.serverName || taken.serverVersion != origin.serverVersion ||
        taken.database != origin.database)
        throw std::runtime_error("it was taken on another server or database than the header gives");
    return std::move(record.rows);
}

// How many changes `payload` holds, read back as the reader will read it.
std::size_t changesOf(const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                      dataaccess::ChangeRecordKind kind, const std::string& payload) {
    // For a SQLite changeset the count is whatever checkChangeset returns after checking the
    // payload against `tables`.
    if (kind == dataaccess::ChangeRecordKind::OdbcRows) return odbcRowsOf(payload, origin, tables).size();
    if (kind != dataaccess::ChangeRecordKind::SqliteChangeset)
        throw std::runtime_error(std::string("an undo file holds no record of kind ") + dataaccess::describe(kind));
    return dataaccess::checkChangeset(payload, tables);
}

// The header and the checksum line of an undo file of `payload`, which
// goes between them, followed by a line end.
std::pair<std::string, std::string> framing(const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                                            dataaccess::ChangeRecordKind kind, const std::string& payload) {
    // The size is checked before anything is read back. A payload one byte over int's largest
    // value is refused here with its size in the message.
    if (payload.size() > kMostChangesetBytes)
        throw UndoFileError("the record of changes is " + std::to_string(payload.size()) +
                            " bytes, more than the " + std::to_string(kMostChangesetBytes) +
                            " an undo file can hold (SQLite's changeset functions take no more)");
    std::size_t changes = 0;
    try {
        changes = changesOf(origin, tables, kind, payload);
    } catch (const std::exception& error) {
        // Every failure of the read-back, including a table or origin mismatch, reaches
        // writeUndoFile's and formatUndoFile's callers as an UndoFileError.
        throw UndoFileError(std::string("the record of changes cannot be read back: ") + error.what());
    }
    std::string header = headerOf(origin, tables, kind, changes, payload.size());
    // The checksum covers the header, the payload and the payload's line end, but not the checksum
    // line itself.
    std::string checksum = checksumLine({header, payload, "\n"});
    return {std::move(header), std::move(checksum)};
}

// Reads a header one line at a time, each line split at its spaces into
// fields, each field decoded.
class HeaderReader {
public:
    // Keeps a view of `bytes`, which must outlive the reader. `start` is the offset just past the
    // file's first line.
    HeaderReader(std::string_view bytes, std::size_t start) : bytes_(bytes), at_(start) {}

    // The offset just past the last line read. After the payload line this is where the payload
    // starts.
    std::size_t end() const noexcept { return at_; }

    // The next line's fields; the first must be `label`, and there must be
    // `least` to `most` of them.
    std::vector<std::string> line(const char* label, std::size_t least, std::size_t most) {
        // A line that is cut short, has the wrong label or has the wrong number of fields is
        // refused. For example, "column id INTEGER key" has four fields, within line("column", 3,
        // 5), and is left for readTable to refuse.
        std::vector<std::string> fields = nextLine();
        if (fields.empty() || fields[0] != label || fields.size() < least || fields.size() > most)
            damaged("where '" + std::string(label) + "' was due");
        return fields;
    }
    // The label of the next line, without reading it.
    std::string peekLabel() const {
        // Refuses where no whole line is left. The label ends at the first space or line end, and
        // at_ and lineNumber_ do not move, so the next line() reads the same line.
        if (bytes_.find('\n', at_) == std::string_view::npos) cutShort();
        const std::size_t end = bytes_.find_first_of(" \n", at_);
        return std::string(bytes_.substr(at_, end - at_));
    }
    [[noreturn]] void damaged(const std::string& what) const {
        // Line numbers count the file's first line as 1, and the count is raised as each line is
        // read, so the message names the line just read.
        invalid("its header is damaged at line " + std::to_string(lineNumber_) + " (" + what + ")");
    }

private:
    [[noreturn]] void cutShort() const {
        // A file at least kMostHeaderBytes long that has no line end where one was due is reported
        // as an overlong header rather than as a cut-short file.
        if (bytes_.size() >= kMostHeaderBytes) invalid("its header is longer than an undo file's can be");
        invalid("cut short at byte " + std::to_string(bytes_.size()) + ", inside its header");
    }
    std::vector<std::string> nextLine() {
        const std::size_t newline = bytes_.find('\n', at_);
        // A line ending at or beyond kMostHeaderBytes is refused as well, which keeps every header
        // under that bound.
        if (newline == std::string_view::npos || newline >= kMostHeaderBytes) cutShort();
        const std::string_view text = bytes_.substr(at_, newline - at_);
        at_ = newline + 1;
        ++lineNumber_;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            // The line is split at every single space. Two spaces in a row give an empty field,
            // and an empty line gives one empty field, which line() then refuses because its label
            // does not match.
            const std::size_t space = std::min(text.find(' ', start), text.size());
            fields.push_back(decoded(text.substr(start, space - start)));
            if (space == text.size()) break;
            start = space + 1;
        }
        return fields;
    }
    // A field as encoded() wrote it, and only so: any other spelling of the
    // same bytes is damage too.
    std::string decoded(std::string_view field) const {
        std::string out;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '%') {
                out += field[i];
                continue;
            }
            // An escape needs two characters after the '%', so "%4" at a field's end is broken.
            if (i + 2 >= field.size()) damaged("a broken %-escape");
            const int high = hexValue(field[i + 1]), low = hexValue(field[i + 2]);
            if (high < 0 || low < 0) damaged("a broken %-escape");
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Re-encoding the result must give the field back exactly. "%41" decodes to "A", but
        // encoded() writes "A" as is, and "%c3" re-encodes as "%C3", so both are refused. This
        // leaves each value exactly one spelling.
        if (encoded(out) != field) damaged("a name written otherwise than this program writes it");
        return out;
    }

    std::string_view bytes_;
    std::size_t at_;
    // Starts at 1 for the first line, which parseUndoFile has already read.
    std::size_t lineNumber_ = 1;
};

// A whole number written as this program writes one, at most `most`.
std::uint64_t numberField(const HeaderReader& header, const std::string& text, std::uint64_t most) {
    // At most 19 digits, so std::stoull cannot overflow: every 19-digit number is below 2^64,
    // about 1.8×10^19. Leading zeros are refused except in "0" itself, so "007" is damage.
    const bool wellFormed = !text.empty() && text.size() <= 19 &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                            (text == "0" || text[0] != '0');
    const std::uint64_t value = wellFormed ? std::stoull(text) : 0;
    if (!wellFormed || value > most) header.damaged("'" + text + "' where a number was due");
    return value;
}

// SQLite's column names differ only where they differ beyond ASCII case; a
// server's may differ in case alone (PostgreSQL's quoted names).
bool sameColumnName(std::string_view a, std::string_view b, bool exact) {
    // Names from a server compare exactly. Otherwise only ASCII letters are folded and any other
    // byte compares as it is, so "Id" and "ID" count as one SQLite column.
    if (exact) return a == b;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A table's columns, each named once, and their key positions: 1 to N,
// each once.
dataaccess::RecordedTable readTable(HeaderReader& header, bool exactNames) {
    // Reads the "table" line first, then takes "column" lines for as long as the next label is
    // "column". The first other label ends the table.
    dataaccess::RecordedTable table{header.line("table", 2, 2)[1], {}};
    while (header.peekLabel() == "column") {
        const std::vector<std::string> fields = header.line("column", 3, 5);
        dataaccess::RecordedColumn column{fields[1], fields[2], 0};
        // A column line is three fields, or five with "key" as the fourth. Four fields, or five
        // without "key", are refused.
        if (fields.size() == 5 && fields[3] == "key")
            column.keyPosition = static_cast<unsigned>(numberField(header, fields[4], kMostColumns));
        else if (fields.size() != 3)
            header.damaged("a column line that is neither plain nor a key column's");
        // Each new column is compared with every earlier one, exactly for a server's table and
        // ignoring ASCII case for a file's.
        for (const dataaccess::RecordedColumn& seen : table.columns)
            if (sameColumnName(seen.name, column.name, exactNames))
                header.damaged("the column " + column.name + " of the table " + table.name + " named twice");
        table.columns.push_back(std::move(column));
    }
    // A table needs at least one column and at most kMostColumns.
    if (table.columns.empty() || table.columns.size() > kMostColumns) header.damaged("a table with no columns");
    std::vector<unsigned> keys;
    for (const dataaccess::RecordedColumn& column : table.columns)
        if (column.keyPosition != 0) keys.push_back(column.keyPosition);
    std::sort(keys.begin(), keys.end());
    // The sorted key positions must read 1, 2, … in turn. {2,1} sorts to {1,2} and passes; {1,3}
    // fails at 3, and {1,1} fails at the second 1.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != i + 1) header.damaged("the key positions of the table " + table.name);
    // Every table needs at least one key column.
    if (keys.empty()) header.damaged("the table " + table.name + " has no key column");
    return table;
}

// The changes of `file`, read against its tables (and its origin, for a
// server's).
void readRows(UndoFile& file) {
    try {
        // The origin is dereferenced only for ODBC rows. parseFormat2 sets it before calling this,
        // and a format-1 file is always a SQLite changeset.
        file.rows = file.kind == dataaccess::ChangeRecordKind::OdbcRows
                        ? odbcRowsOf(file.payload, *file.origin, file.tables)
                        : dataaccess::readChangeset(file.payload, file.tables);
    } catch (const std::runtime_error& error) {
        // Any std::runtime_error from the readers or the origin check becomes an invalid-file
        // error carrying its message.
        invalid(std::string("its changes are damaged: ") + error.what());
    }
}

// The lines after "written": a file's path and identity, or a server's
// name and version and the database's name. Answers whether it was a
// server's.
bool readOrigin(HeaderReader& header, UndoOrigin& origin) {
    // A "server" line decides the branch. Without one, a file's "database" and "identity" lines
    // must follow.
    if (header.peekLabel() == "server") {
        const std::vector<std::string> server = header.line("server", 3, 3);
        origin.serverName = server[1];
        origin.serverVersion = server[2];
        origin.database = header.line("database", 2, 2)[1];
        return true;
    }
    origin.database = header.line("database", 2, 2)[1];
    origin.identity = header.line("identity", 2, 2)[1];
    // Only a file's origin has to name a database. A server's database name is taken as it stands.
    if (origin.database.empty()) header.damaged("no database");
    if (origin.identity == "-") origin.identity.clear();
    return false;
}

// A format-1 file holds no count of its changes: one with none cannot be
// told from a file cut after its first line, so it is refused (it would
// restore nothing anyway).
UndoFile parseFormat1(std::string_view changeset) {
    // The whole rest of the file is the changeset, so an empty remainder is refused.
    if (changeset.empty()) invalid("it holds no changes (an undo file of format 1 cut after its first line looks the same)");
    UndoFile file;
    file.format = 1;
    file.payload.assign(changeset);
    try {
        // A format-1 file has no header, so its tables come from the changeset itself.
        file.tables = dataaccess::tablesOf(changeset);
    } catch (const dataaccess::ChangesetError& error) {
        invalid(std::string("its changes are damaged: ") + error.what());
    }
    readRows(file);
    return file;
}

UndoFile parseFormat2(std::string_view bytes, std::size_t headerStart) {
    UndoFile file;
    file.format = 2;
    HeaderReader header(bytes, headerStart);
    // The program line carries the program's name and its version, in that order.
    const std::vector<std::string> program = header.line("program", 3, 3);
    UndoOrigin origin{program[1], program[2], header.line("written", 2, 2)[1], {}, {}, {}, {}};
    if (!isUtcTimestamp(origin.written)) header.damaged("'" + origin.written + "' where a time was due");
    // fromServer also chooses exact column-name comparison in readTable.
    const bool fromServer = readOrigin(header, origin);
    file.origin = std::move(origin);
    while (header.peekLabel() == "table") {
        dataaccess::RecordedTable table = readTable(header, fromServer);
        for (const dataaccess::RecordedTable& seen : file.tables)
            if (seen.name == table.name) header.damaged("the table " + table.name + " named twice");
        file.tables.push_back(std::move(table));
    }
    const std::vector<std::string> payload = header.line("payload", 6, 6);
    if (payload[3] != "changes" || payload[5] != "bytes") header.damaged("a payload line of another shape");
    // An unknown kind is reported as one this program cannot apply, not as damage.
    if (payload[1] != kSqlitePayload && payload[1] != kOdbcPayload)
        invalid("it holds a payload of the kind '" + payload[1] + "', which this program cannot apply");
    // An ODBC payload must come with a server line, and a SQLite one without.
    if ((payload[1] == kOdbcPayload) != fromServer)
        header.damaged("a payload of the kind '" + payload[1] + "' from " + (fromServer ? "a server" : "a file"));
    file.kind = payload[1] == kOdbcPayload ? dataaccess::ChangeRecordKind::OdbcRows
                                           : dataaccess::ChangeRecordKind::SqliteChangeset;
    // The count is held to 32 bits and the length to kMostChangesetBytes, so `expected` below
    // cannot overflow.
    const std::uint64_t changes = numberField(header, payload[2], std::numeric_limits<std::uint32_t>::max());
    const std::uint64_t length = numberField(header, payload[4], kMostChangesetBytes);

    // Its length against the file's, then its checksum, before its payload is read.
    const std::uint64_t expected = header.end() + length + 1 + kChecksumLineBytes;
    // The file must be exactly as long as the header says. For example, a header ending at byte
    // 300 with a 1000-byte payload gives 300 + 1000 + 1 + 72 = 1373 bytes.
    if (bytes.size() < expected)
        invalid("cut short at byte " + std::to_string(bytes.size()) + " of " + std::to_string(expected));
    if (bytes.size() > expected)
        invalid("it has " + std::to_string(bytes.size() - expected) + " bytes more than its header says");
    const std::size_t checked = header.end() + static_cast<std::size_t>(length) + 1;
    const std::string_view checksum = bytes.substr(checked);
    // Continuing the example, byte 1300 must be the payload's line end, and bytes 1301 to 1372
    // must start with "sha256 " and end with a line end.
    if (bytes[checked - 1] != '\n' || checksum.substr(0, kChecksumLabel.size()) != kChecksumLabel ||
        checksum.back() != '\n')
        invalid("its checksum line is damaged");
    // The whole recomputed line is compared, over the first line, the header, the payload and its
    // line end.
    if (checksumLine({bytes.substr(0, checked)}) != checksum)
        invalid("its checksum does not match: it was damaged, or changed, after it was written");

    // The payload is copied and decoded only after its length and checksum have passed.
    file.payload.assign(bytes.substr(header.end(), static_cast<std::size_t>(length)));
    readRows(file);
    // The rows decoded must match the count the header gives.
    if (file.rows.size() != changes)
        invalid("it holds " + std::to_string(file.rows.size()) + " changes, not the " + std::to_string(changes) +
                " its header gives");
    return file;
}

}  // namespace

std::string describeOrigin(const UndoFile& file) {
    // Only a format-1 file lacks an origin.
    if (!file.origin) return "unknown: an undo file of format " + std::to_string(file.format) + " does not keep it";
    const UndoOrigin& origin = *file.origin;
    // A server's origin is described by its database, server and version. A file's is described by
    // its path alone.
    const std::string source = file.kind == dataaccess::ChangeRecordKind::OdbcRows ? "database " + origin.database + " on " + origin.serverName + " " +
                                                         origin.serverVersion
                                                   : origin.database;
    return "written " + origin.written + " by " + origin.program + " " + origin.version + " from " + source;
}

std::string formatUndoFile(const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                           dataaccess::ChangeRecordKind kind, const std::string& payload) {
    // Uses the same framing as writeUndoFile, so this gives the very bytes that function writes.
    const auto [header, checksum] = framing(origin, tables, kind, payload);
    return header + payload + "\n" + checksum;
}

void writeUndoFile(const std::string& path, const UndoOrigin& origin, const std::vector<dataaccess::RecordedTable>& tables,
                   dataaccess::ChangeRecordKind kind, const std::string& payload, const std::function<void()>& created) {
    // framing() throws before any file is touched where the payload is too big or cannot be read
    // back.
    const auto [header, checksum] = framing(origin, tables, kind, payload);
    // The four parts and `created` go to platform::writeNewFileDurably. A nonempty error text from
    // it becomes an UndoFileError naming the path.
    const std::string error = platform::writeNewFileDurably(path, {header, payload, "\n", checksum}, created);
    if (!error.empty()) throw UndoFileError("cannot write the undo file '" + path + "': " + error);
}

UndoFile parseUndoFile(std::string_view bytes) {
    // The fixed start is checked before the format number is read.
    if (bytes.substr(0, kFirstLineStart.size()) != kFirstLineStart) invalid("it does not start as one does");
    const std::size_t newline = bytes.find('\n');
    const std::string_view version = bytes.substr(kFirstLineStart.size(), newline - kFirstLineStart.size());
    // One to nine digits, so std::stoi below always fits in an int.
    if (newline == std::string_view::npos || version.empty() || version.size() > 9 ||
        !std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }))
        invalid("its first line is damaged");
    const int format = std::stoi(std::string(version));
    // Turning the number back into text rejects leading zeros: "02" reads as 2, which is written
    // "2".
    if (std::to_string(format) != version) invalid("its first line is damaged");
    // A format newer than this program's is refused with both numbers in the message.
    if (format > kUndoFileFormat)
        invalid("its format version " + std::to_string(format) + " is newer than this program reads (" +
                std::to_string(kUndoFileFormat) + ")");
    // Format 1 has no header, so parsing starts directly after the first line.
    if (format == 1) return parseFormat1(bytes.substr(newline + 1));
    // Any older format other than 1 is refused as unknown.
    if (format != kUndoFileFormat) invalid("its format version " + std::to_string(format) + " is not one this program knows");
    return parseFormat2(bytes, newline + 1);
}

UndoFile readUndoFile(const std::string& path) {
    // The path is taken as UTF-8.
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code error;
    // An error while checking is reported with its message. A path that exists but is not a
    // regular file is refused as not an undo file.
    if (!std::filesystem::is_regular_file(file, error))
        throw UndoFileError(error ? "cannot read the undo file '" + path + "': " + error.message()
                                  : "'" + path + "' is not a regular file, so not an undo file");
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) throw UndoFileError("cannot read the undo file '" + path + "': " + error.message());
    // The size is checked against kMostFileBytes before a buffer of that size is allocated.
    if (size > kMostFileBytes)
        throw UndoFileError("'" + path + "' is not a valid undo file: it is " + std::to_string(size) +
                            " bytes, more than one can be");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Exactly `size` bytes are read, and the next read must hit end of file, so a file that grew
    // after its size was taken is refused.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)) || in.peek() != std::ifstream::traits_type::eof())
        throw UndoFileError("cannot read the undo file '" + path + "': " + std::strerror(errno));
    try {
        return parseUndoFile(bytes);
    } catch (const UndoFileError& invalidFile) {
        // Parse errors get the path in front: "'p' is not a valid undo file: …".
        throw UndoFileError("'" + path + "' is " + invalidFile.what());
    }
}

dataaccess::ChangeSet recordOf(const UndoFile& file) {
    dataaccess::ChangeSet record;
    // Only the tables, the kind and the payload are copied. The decoded rows stay in the UndoFile.
    record.tables = file.tables;
    record.kind = file.kind;
    record.payload = file.payload;
    return record;
}

dataaccess::ChangeRecordCapability::ColumnMatch columnMatchOf(const UndoFile& file) {
    // A format-1 file names no columns of its own, so its columns are matched by position. Files
    // of any later format are matched by name.
    return file.format == 1 ? dataaccess::ChangeRecordCapability::ColumnMatch::ByPosition
                            : dataaccess::ChangeRecordCapability::ColumnMatch::ByName;
}

}  // namespace editdb::host
