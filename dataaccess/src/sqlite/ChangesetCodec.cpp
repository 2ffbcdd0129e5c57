/*
 * Reads SQLite's changeset format with ChangesetReader and writes it back with ChangesetWriter.
 * The reader keeps a cursor (at_) into the caller's bytes. Each call to next() reads an optional
 * table header, then exactly one change: its operation byte, its indirect flag, and the old and
 * new records that operation carries. checkChange() then checks the change against the key flags
 * of the latest header (tables_.back()). Any fault throws ChangesetError through fail(), naming
 * the byte offset. The writer appends the same layout to out_: startTable() before each table's
 * changes, change() per change, then take().
 */
#include "ChangesetCodec.h"

#include "editdb/dataaccess/ChangesetError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dataaccess::detail {
namespace {

// SQLite's own ceiling on a table's columns, whatever it was built with.
constexpr std::uint32_t kMostColumns = 32767;

// The longest varint a changeset holds: SQLite writes its counts and
// lengths as 32-bit varints, at most five bytes.
constexpr int kLongestVarint = 5;

constexpr char kTableHeader = 'T';
constexpr char kPatchsetHeader = 'P';

// Folds bytes in with the first byte highest; for example, 00 00 00 00 00 00 01 02 gives 0x0102 =
// 258.
std::uint64_t bigEndian64(std::string_view bytes) {
    std::uint64_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

// Delete breaks out of the switch to the final return, so any operation other than Insert or
// Update is worded as "a delete"; the result only feeds fault messages.
const char* operationName(ChangesetOperation operation) {
    switch (operation) {
    case ChangesetOperation::Insert:
        return "an insert";
    case ChangesetOperation::Update:
        return "an update";
    case ChangesetOperation::Delete:
        break;
    }
    return "a delete";
}

}  // namespace

// Only a view is kept: the caller's bytes must outlive the reader, and so must every text or blob
// value it hands out.
ChangesetReader::ChangesetReader(std::string_view changeset) : bytes_(changeset) {}

// Every message names the byte the fault is at, so that a damaged file can
// be looked at.
void ChangesetReader::fail(const std::string& what) const {
    // at_ is the cursor at the moment of failure; callers that have already consumed the faulty
    // byte step back first, so the offset points at that byte.
    throw ChangesetError(what + " (at byte " + std::to_string(at_) + " of " + std::to_string(bytes_.size()) + ")");
}

std::uint8_t ChangesetReader::byte(const char* what) {
    if (at_ >= bytes_.size()) fail(std::string("cut short before ") + what);
    return static_cast<std::uint8_t>(bytes_[at_++]);
}

// SQLite's varint: seven bits a byte, the high bit set on every byte but
// the last. One written longer than it needs is refused too: SQLite never
// writes one, so it can only be damage.
std::uint32_t ChangesetReader::varint(const FieldName& what) {
    const std::size_t start = at_;
    std::uint64_t value = 0;
    for (int length = 1;; ++length) {
        if (at_ >= bytes_.size()) fail("cut short before " + what.text());
        const auto next = static_cast<std::uint8_t>(bytes_[at_++]);
        // At most five seven-bit groups, 35 bits, accumulate, so the 64-bit value cannot overflow
        // before the range check.
        value = (value << 7) | (next & 0x7Fu);
        if ((next & 0x80u) == 0) break;
        // A fifth byte that still has its high bit set would need a sixth.
        if (length == kLongestVarint) fail(what.text() + " is too large");
    }
    // A leading byte of exactly 0x80 adds seven zero bits: 0x80 0x05 reads as 5 but should have
    // been the single byte 0x05.
    if (at_ - start > 1 && static_cast<std::uint8_t>(bytes_[start]) == 0x80u)
        fail(what.text() + " is not written in its shortest form");
    // Values above INT32_MAX are refused even though five bytes can hold up to 2^35-1.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        fail(what.text() + " is too large");
    return static_cast<std::uint32_t>(value);
}

std::string ChangesetReader::FieldName::text() const {
    if (column == kNoColumn) return name;
    return std::string("the ") + name + " value of column " + std::to_string(column + 1);
}

bool ChangesetReader::next() {
    startsTable_ = false;
    // The changeset must end exactly where a change ends; a cursor stopped anywhere else keeps
    // reading and fails as cut short.
    if (at_ == bytes_.size()) return false;
    // The header byte is only peeked here; readTableHeader() consumes it.
    const auto first = static_cast<char>(bytes_[at_]);
    if (first == kPatchsetHeader) fail("a patchset, which holds too little to undo anything, not a changeset");
    if (first == kTableHeader) {
        readTableHeader();
        startsTable_ = true;
    } else if (tables_.empty()) {
        fail("no table header where the changeset starts");
    }
    const std::uint8_t operation = byte("a change's operation");
    if (operation != static_cast<std::uint8_t>(ChangesetOperation::Insert) &&
        operation != static_cast<std::uint8_t>(ChangesetOperation::Update) &&
        operation != static_cast<std::uint8_t>(ChangesetOperation::Delete)) {
        // Steps back so the offset names the operation byte itself.
        --at_;
        fail("a change whose operation byte is " + std::to_string(operation) + ", neither insert, update nor delete");
    }
    operation_ = static_cast<ChangesetOperation>(operation);
    const std::uint8_t indirect = byte("a change's indirect flag");
    if (indirect > 1) fail("a change whose indirect flag is " + std::to_string(indirect) + ", neither 0 nor 1");
    indirect_ = indirect == 1;
    before_.clear();
    after_.clear();
    // An insert carries only the new record, a delete only the old, an update both, old first.
    if (operation_ != ChangesetOperation::Insert) readRecord(before_, "old");
    if (operation_ != ChangesetOperation::Delete) readRecord(after_, "new");
    checkChange();
    // Counted only after the check, so change() numbers a faulty change as changes_ + 1.
    ++changes_;
    return true;
}

// A header names a table the changeset has not named yet. At least one
// change follows it: next() reads one at once.
void ChangesetReader::readTableHeader() {
    // Skips the 'T'.
    ++at_;
    ChangesetTable table;
    const std::uint32_t columns = varint({"a table's column count"});
    if (columns == 0 || columns > kMostColumns)
        fail("a table header giving " + std::to_string(columns) + " columns");
    // Each column needs one key-flag byte, so fewer bytes left than columns is a truncation,
    // caught before any flag is read.
    if (bytes_.size() - at_ < columns) fail("cut short inside a table header");
    // Indexed by key position 1..columns; slot 0 stays unused.
    std::vector<bool> positionTaken(columns + 1, false);
    unsigned keyColumns = 0;
    for (std::uint32_t i = 0; i < columns; ++i) {
        const std::uint8_t position = byte("a key flag");
        // With three columns, a flag of 4 or a second flag of 2 fails here.
        if (position > columns || (position != 0 && positionTaken[position]))
            fail("a table header whose key flags are damaged");
        if (position != 0) {
            positionTaken[position] = true;
            ++keyColumns;
        }
        table.keyPosition.push_back(position);
    }
    // The positions must be exactly 1..keyColumns: flags {1, 3, 0} give keyColumns 2, but position
    // 2 is untaken, so the header fails.
    for (unsigned position = 1; position <= keyColumns; ++position)
        if (!positionTaken[position]) fail("a table header whose key flags are damaged");
    if (keyColumns == 0) fail("a table header with no key column");
    // The name runs to the first NUL after the flags.
    const std::size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) fail("cut short inside a table's name");
    table.name.assign(bytes_.substr(at_, end - at_));
    at_ = end + 1;
    // Names are compared byte for byte, so names differing only in case count as different tables.
    for (const ChangesetTable& seen : tables_)
        if (seen.name == table.name) fail("a second header for the table " + table.name);
    tables_.push_back(std::move(table));
}

void ChangesetReader::readRecord(std::vector<ChangesetValue>& record, const char* which) {
    // The latest header is the table of the change being read, because a header always precedes
    // its changes.
    const std::size_t columns = table().keyPosition.size();
    record.reserve(columns);
    for (std::size_t column = 0; column < columns; ++column) record.push_back(readValue(which, column));
}

// Called for every value of every change: the words of a message are put
// together only once there is a fault to name.
ChangesetValue ChangesetReader::readValue(const char* which, std::size_t column) {
    const FieldName field{which, column};
    const auto where = [&] { return field.text(); };
    ChangesetValue value;
    if (at_ >= bytes_.size()) fail("cut short before " + where());
    const auto type = static_cast<std::uint8_t>(bytes_[at_++]);
    // The byte is unsigned, so only values above 5 (Null) are out of range.
    if (type > static_cast<std::uint8_t>(ChangesetValue::Type::Null)) {
        --at_;
        fail(where() + " has the type " + std::to_string(type) + ", which no changeset holds");
    }
    value.type = static_cast<ChangesetValue::Type>(type);
    switch (value.type) {
    case ChangesetValue::Type::Integer:
    case ChangesetValue::Type::Real: {
        if (bytes_.size() - at_ < 8) fail("cut short inside " + where());
        const std::uint64_t bits = bigEndian64(bytes_.substr(at_, 8));
        at_ += 8;
        if (value.type == ChangesetValue::Type::Integer) {
            // The bits are taken as two's complement, so 0xFFFFFFFFFFFFFFFF reads as -1.
            value.integer = static_cast<std::int64_t>(bits);
        } else {
            // Reinterprets the eight bytes as the double's bit pattern.
            std::memcpy(&value.real, &bits, sizeof value.real);
            // SQLite stores no NaN (it becomes NULL): one here is damage.
            if (std::isnan(value.real)) fail(where() + " is not a number");
        }
        break;
    }
    case ChangesetValue::Type::Text:
    case ChangesetValue::Type::Blob: {
        const std::uint32_t length = varint(field);
        if (bytes_.size() - at_ < length) fail("cut short inside " + where());
        // A view into the changeset, with no copy.
        value.bytes = bytes_.substr(at_, length);
        at_ += length;
        break;
    }
    case ChangesetValue::Type::Undefined:
    case ChangesetValue::Type::Null:
        break;
    }
    return value;
}

// The values each operation has, and only those: SQLite writes an insert's
// or a delete's whole row, and an update's key (old record only) and the
// columns it changed (old and new).
void ChangesetReader::checkChange() const {
    const ChangesetTable& current = table();
    // Put together only for a fault: this runs for every column of every change.
    const auto change = [&] {
        return "change " + std::to_string(changes_ + 1) + " (" + operationName(operation_) + " of " + current.name + ")";
    };
    // An insert's row is its new record; a delete's and an update's key values are in the old one.
    const std::vector<ChangesetValue>& row = operation_ == ChangesetOperation::Insert ? after_ : before_;
    std::size_t changedColumns = 0;
    for (std::size_t i = 0; i < current.keyPosition.size(); ++i) {
        const auto column = [i] { return "column " + std::to_string(i + 1); };
        const bool inKey = current.keyPosition[i] != 0;
        if (inKey && row[i].type == ChangesetValue::Type::Null) fail(change() + " has a NULL key value in " + column());
        if (operation_ != ChangesetOperation::Update) {
            if (!row[i].defined()) fail(change() + " has no value for " + column());
            continue;
        }
        // An update must carry its key in the old record only, and must carry both old and new
        // values, or neither, for every other column.
        if (inKey && !before_[i].defined()) fail(change() + " has no old value for its key " + column());
        if (inKey && after_[i].defined()) fail(change() + " has a new value for its key " + column());
        if (!inKey && before_[i].defined() != after_[i].defined())
            fail(change() + " has " + (before_[i].defined() ? "an old value but no new one" : "a new value but no old one") +
                 " for " + column());
        // Counts non-key columns that have a new value; the earlier check already ensures the old
        // value is present too.
        if (!inKey && after_[i].defined()) ++changedColumns;
    }
    if (operation_ == ChangesetOperation::Update && changedColumns == 0) fail(change() + " changes no column");
}

void ChangesetWriter::startTable(const ChangesetTable& table) {
    out_ += kTableHeader;
    // The column count comes from keyPosition's size; each flag then takes one byte.
    varint(static_cast<std::uint32_t>(table.keyPosition.size()));
    for (unsigned position : table.keyPosition) out_ += static_cast<char>(position);
    out_ += table.name;
    out_ += '\0';
}

void ChangesetWriter::change(ChangesetOperation operation, bool indirect, const std::vector<ChangesetValue>& before,
                             const std::vector<ChangesetValue>& after) {
    // The enum's value is the format's operation byte.
    out_ += static_cast<char>(operation);
    out_ += static_cast<char>(indirect ? 1 : 0);
    if (operation != ChangesetOperation::Insert) record(before);
    if (operation != ChangesetOperation::Delete) record(after);
}

void ChangesetWriter::varint(std::uint32_t value) {
    char groups[kLongestVarint];
    int count = 0;
    // Splits the value into seven-bit groups, least significant first; 32 bits need at most five,
    // so kLongestVarint bounds the array.
    do {
        groups[count++] = static_cast<char>(value & 0x7Fu);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out_ += static_cast<char>(groups[--count] | 0x80);
    out_ += groups[0];
}

void ChangesetWriter::record(const std::vector<ChangesetValue>& values) {
    for (const ChangesetValue& value : values) {
        out_ += static_cast<char>(value.type);
        switch (value.type) {
        case ChangesetValue::Type::Integer:
        case ChangesetValue::Type::Real: {
            // Starts from the integer's bits and, for a Real, replaces them with the double's
            // bits; both are written big-endian from shift 56 down.
            std::uint64_t bits = static_cast<std::uint64_t>(value.integer);
            if (value.type == ChangesetValue::Type::Real) std::memcpy(&bits, &value.real, sizeof bits);
            for (int shift = 56; shift >= 0; shift -= 8) out_ += static_cast<char>((bits >> shift) & 0xFFu);
            break;
        }
        case ChangesetValue::Type::Text:
        case ChangesetValue::Type::Blob:
            varint(static_cast<std::uint32_t>(value.bytes.size()));
            out_ += value.bytes;
            break;
        case ChangesetValue::Type::Undefined:
        case ChangesetValue::Type::Null:
            break;
        }
    }
}

}  // namespace dataaccess::detail
