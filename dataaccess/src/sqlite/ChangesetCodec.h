#pragma once

// SQLite's changeset format, read and written without SQLite.
//
// SQLite's own changeset iterator trusts its input: some damaged changesets
// make it loop for ever, others hand out null values. Everything that comes
// from outside (an undo file) is therefore walked here first, every byte
// checked and every loop bounded by the input's length, before any of
// SQLite's changeset functions sees it.
//
// The format, as sqlite3session.c describes it: for each table, a header
// ('T', the column count as a varint, one byte per column giving its
// position in the primary key or 0, the table's name ending in a NUL),
// then its changes. A change is an operation byte (INSERT 0x12, UPDATE
// 0x17, DELETE 0x09), an "indirect" flag, and one record of values for an
// insert (new) or a delete (old), two for an update (old, then new). A
// value is a type byte (0 undefined, 1 integer, 2 real, 3 text, 4 blob,
// 5 NULL) followed by 8 big-endian bytes for a number, or a varint length
// and the bytes for text and blobs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::detail {

// One field of a change's record. Text and blob bytes view the changeset.
struct ChangesetValue {
    enum class Type : std::uint8_t { Undefined = 0, Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

    Type type = Type::Undefined;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view bytes;

    bool defined() const noexcept { return type != Type::Undefined; }
};

// A table as a changeset's header gives it.
struct ChangesetTable {
    std::string name;
    // One entry a column: its position in the primary key (from 1), or 0.
    std::vector<unsigned> keyPosition;
};

enum class ChangesetOperation : std::uint8_t { Insert = 0x12, Update = 0x17, Delete = 0x09 };

// Walks a changeset change by change, checking each as it goes: a header
// that is whole and names a table not seen before, a key of at least one
// column with positions 1..N each once, each change's operation, flag and
// record, with every value that the operation needs (a key value never
// undefined nor NULL; an update changing at least one column, each with
// its old and its new value) and no other, and the input ending exactly
// after the last change. A fault throws ChangesetError naming it and the
// byte it is at.
class ChangesetReader {
public:
    explicit ChangesetReader(std::string_view changeset);

    // Moves to the next change; false once the changeset has ended.
    bool next();

    // The change moved to, valid until the next call of next().
    const ChangesetTable& table() const noexcept { return tables_.back(); }
    std::size_t tableCount() const noexcept { return tables_.size(); }
    bool startsTable() const noexcept { return startsTable_; }  // the first change of its table
    ChangesetOperation operation() const noexcept { return operation_; }
    bool indirect() const noexcept { return indirect_; }
    // One value a column each; empty for the record an operation has not.
    const std::vector<ChangesetValue>& before() const noexcept { return before_; }
    const std::vector<ChangesetValue>& after() const noexcept { return after_; }
    std::size_t changeCount() const noexcept { return changes_; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    // A field as a fault's message names it: `name` itself, or, for a value,
    // "the `name` value of column N". Put together only when there is a
    // fault to name: the reader passes millions of fields.
    struct FieldName {
        static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
        const char* name;
        std::size_t column = kNoColumn;
        std::string text() const;
    };
    std::uint8_t byte(const char* what);
    std::uint32_t varint(const FieldName& what);
    void readTableHeader();
    void readRecord(std::vector<ChangesetValue>& record, const char* which);
    ChangesetValue readValue(const char* which, std::size_t column);
    void checkChange() const;

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::vector<ChangesetTable> tables_;
    bool startsTable_ = false;
    ChangesetOperation operation_ = ChangesetOperation::Insert;
    bool indirect_ = false;
    std::vector<ChangesetValue> before_;
    std::vector<ChangesetValue> after_;
    std::size_t changes_ = 0;
};

// Writes changes in the same format, one table at a time.
class ChangesetWriter {
public:
    // Starts the changes of `table`; every change until the next call is one of it.
    void startTable(const ChangesetTable& table);
    // One change; `before` and `after` as ChangesetReader gives them.
    void change(ChangesetOperation operation, bool indirect, const std::vector<ChangesetValue>& before,
                const std::vector<ChangesetValue>& after);
    std::string take() { return std::move(out_); }

private:
    void varint(std::uint32_t value);
    void record(const std::vector<ChangesetValue>& values);

    std::string out_;
};

}  // namespace dataaccess::detail
