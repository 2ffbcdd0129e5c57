#pragma once

#include "Engine.h"
#include "MariaDbClient.h"

#include <filesystem>
#include <string>

namespace bench {

// A MariaDB server reached through the ODBC provider (MariaDB
// Connector/ODBC) on the call side and through the server's own
// command-line client for the floor. Each shape's pristine table lives in
// a database of its own and is exported once as a tablespace file; a fresh
// copy is that file imported into the working database, which takes a
// second at a million rows where copying the rows with INSERT ... SELECT
// takes several.
class MariaDbEngine final : public Engine {
public:
    explicit MariaDbEngine(MariaDbServer server);
    ~MariaDbEngine() override;

    std::string name() const override { return "MariaDB"; }
    std::string description() const override;
    void prepare(const Shape& shape) override;
    void freshCopy(const Shape& shape) override;
    std::string connectionString() const override;
    Timing runFloor() override;
    bool engineInProcess() const override { return false; }
    Digest digest() const override;
    void discardCopy() override;
    std::string pristineConnectionString(const Shape& shape) const override;

private:
    std::string connectionStringFor(const std::string& database) const;
    std::filesystem::path exportPath(const Shape& shape, const char* extension) const;
    void load(const Shape& shape, const std::string& database) const;
    void exportTablespace(const Shape& shape, const std::string& database) const;
    void settle() const;

    MariaDbServer server_;
    std::filesystem::path exportDirectory_;
    std::string dirtyPagesLimit_;  // the server's innodb_max_dirty_pages_pct, restored after settling
};

}  // namespace bench
