#pragma once

// editdb-host stopped by a signal while a statement runs: the slow
// statement, the case table and the fixture that the interrupt tests share.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interrupts {

using namespace testsupport;

inline const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
inline const Row kOther{"G-other", kGroup, "B", kParent, 1, 0};
inline const Row kTargetFlagOnly{kTargetGuid, kGroup, "A", kParent, 7, -1};

// The correction's last update runs for half a minute or more: each row it
// changes counts a thousand rows joined with themselves three times over.
inline const char* const kSlowTargetUpdateSetup =
    "CREATE TABLE slow (n INTEGER);"
    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000) INSERT INTO slow SELECT n FROM c;"
    "CREATE TABLE sink (n INTEGER);"
    "CREATE TRIGGER slowdown AFTER UPDATE OF GZS007006 ON GZS007 BEGIN"
    " INSERT INTO sink SELECT count(*) FROM slow a, slow b, slow c; END;";

struct InterruptCase {
    const char* name;
    std::vector<std::string> options;
    int signal;
    int exitCode;
    const char* outcome;
    std::vector<Row> rowsAfter;
};

class HostInterrupt : public ::testing::TestWithParam<InterruptCase> {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", std::string(kGzs007Schema) + kSlowTargetUpdateSetup};

    void SetUp() override { db.insert({kTarget, kOther}); }
};

}  // namespace interrupts
