// The plug-in against an independent model of the correction, on seeded
// random GZS007 tables whose values sit around the fixed ones: exact, in
// another letter case, with a trailing or leading space, empty, NULL; the
// target GUID absent, present or present twice; rows carrying the probed
// pair with a NULL GUID. Each column also gets one of SQLite's collations,
// since the database's own comparison rules decide what matches.
//
// The model is written from the rules alone and shares no code with the
// plug-in. A failing seed is printed; EDITDB_MODEL_SEED=N replays seed N
// alone, EDITDB_MODEL_SEEDS=COUNT runs seeds 1..COUNT (300 by default).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

using namespace testsupport;

namespace {

enum class Collation { Binary, NoCase, RTrim };

const char* collationName(Collation collation) {
    switch (collation) {
    case Collation::NoCase: return "NOCASE";
    case Collation::RTrim: return "RTRIM";
    case Collation::Binary: break;
    }
    return "BINARY";
}

std::string withoutTrailingSpaces(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// SQLite's built-in collations: BINARY compares bytes, NOCASE folds ASCII
// letters only, RTRIM ignores trailing spaces.
bool equal(const std::string& a, const std::string& b, Collation collation) {
    switch (collation) {
    case Collation::NoCase: return lowerCase(a) == lowerCase(b);
    case Collation::RTrim: return withoutTrailingSpaces(a) == withoutTrailingSpaces(b);
    case Collation::Binary: break;
    }
    return a == b;
}

// `column = 'literal'` and `column <> 'literal'` as a WHERE clause takes
// them: a NULL column makes either comparison NULL, which is not true.
bool isEqual(const std::optional<std::string>& column, const std::string& literal, Collation collation) {
    return column && equal(*column, literal, collation);
}

bool isDifferent(const std::optional<std::string>& column, const std::string& literal, Collation collation) {
    return column && !equal(*column, literal, collation);
}

struct Schema {
    Collation guid = Collation::Binary;
    Collation gzs007002 = Collation::Binary;
    Collation gzs007004 = Collation::Binary;
    Collation gzs007005 = Collation::Binary;

    std::string sql() const {
        return std::string("CREATE TABLE GZS007 (GUID TEXT COLLATE ") + collationName(guid) +
               ", GZS007002 TEXT COLLATE " + collationName(gzs007002) + ", GZS007003 TEXT, GZS007004 TEXT COLLATE " +
               collationName(gzs007004) + ", GZS007005 TEXT COLLATE " + collationName(gzs007005) +
               ", GZS007006 INTEGER, SSSS014 INTEGER);";
    }
};

// What the correction is meant to do, straight from its rules: flag every
// row whose GZS007004 is 'A'; then, if any row with the probed pair has a
// GUID that is not NULL and differs from the target's, zero GZS007006 on
// every row whose GUID is the target's.
struct ModelResult {
    std::vector<Row> rows;
    bool probeFindsRow = false;
};

ModelResult modelCorrection(const Schema& schema, std::vector<Row> rows) {
    ModelResult result;
    for (Row& row : rows)
        if (isEqual(row.gzs007004, "A", schema.gzs007004)) row.ssss014 = -1;
    result.probeFindsRow = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
        return isEqual(row.gzs007002, kGroup, schema.gzs007002) && isEqual(row.gzs007005, kParent, schema.gzs007005) &&
               isDifferent(row.guid, kTargetGuid, schema.guid);
    });
    if (result.probeFindsRow) {
        for (Row& row : rows)
            if (isEqual(row.guid, kTargetGuid, schema.guid)) row.gzs007006 = 0;
    }
    result.rows = std::move(rows);
    return result;
}

// Seeded draws. Only the engine is used, never a standard distribution, so
// that a seed gives the same table with any standard library.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}

    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(engine_() % bound); }
    bool oneIn(std::size_t n) { return below(n) == 0; }

    template <typename T>
    T From(const std::vector<T>& choices) {
        return choices[below(choices.size())];
    }

    Collation anyCollation() {
        // Mostly the default, which is what the host's tables have.
        return From(std::vector<Collation>{Collation::Binary, Collation::Binary, Collation::NoCase, Collation::RTrim});
    }

    // Anything but the value itself: another case, spaces, a neighbour,
    // empty, NULL.
    std::optional<std::string> nearMiss(const std::string& value, const std::string& neighbour) {
        return From(std::vector<std::optional<std::string>>{lowerCase(value), value + " ", value + "  ", " " + value,
                                                           neighbour, std::string(), std::nullopt});
    }

    // The value itself half the time, otherwise a near miss.
    std::optional<std::string> around(const std::string& value, const std::string& neighbour) {
        if (below(2) == 0) return value;
        return nearMiss(value, neighbour);
    }

    std::optional<std::int64_t> number() {
        return From(std::vector<std::optional<std::int64_t>>{0, 1, -1, 7, std::nullopt});
    }

private:
    std::mt19937_64 engine_;
};

struct Table {
    Schema schema;
    std::vector<Row> rows;
};

Table randomTable(std::uint64_t seed) {
    Draw draw(seed);
    Table table;
    table.schema = {draw.anyCollation(), draw.anyCollation(), draw.anyCollation(), draw.anyCollation()};
    const std::size_t exactTargets = draw.below(3);  // absent, present, present twice
    const std::size_t others = draw.below(9);
    std::vector<std::optional<std::string>> guids(exactTargets, std::string(kTargetGuid));
    for (std::size_t i = 0; i < others; ++i) {
        if (draw.oneIn(4)) guids.push_back(std::nullopt);
        else if (draw.oneIn(4)) guids.push_back(draw.nearMiss(kTargetGuid, "A520000000000000GZU011011_014"));
        else guids.push_back("G-" + std::to_string(i));
    }
    for (std::size_t i = guids.size(); i > 1; --i) std::swap(guids[i - 1], guids[draw.below(i)]);
    for (const auto& guid : guids) {
        table.rows.push_back(Row{guid, draw.around(kGroup, "GZU011012"), draw.around("A", "B"),
                                 draw.around(kParent, "A520000000000000GZSSYS002_003"), draw.number(), draw.number()});
    }
    return table;
}

std::string describe(const Table& table) {
    std::ostringstream out;
    out << table.schema.sql() << '\n';
    for (const Row& row : table.rows) out << "  " << row << '\n';
    return out.str();
}

struct SeedRange {
    std::uint64_t first = 1;
    std::uint64_t last = 300;
    bool replay = false;
};

std::uint64_t environmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || value == 0) throw std::invalid_argument(std::string(name) + " must be a positive number");
    return value;
}

SeedRange seedsToRun() {
    if (const std::uint64_t seed = environmentNumber("EDITDB_MODEL_SEED")) return {seed, seed, true};
    SeedRange range;
    if (const std::uint64_t count = environmentNumber("EDITDB_MODEL_SEEDS")) range.last = count;
    return range;
}

// How often the seeds reached each situation the model tells apart.
struct Coverage {
    int seeds = 0, probeFound = 0, probeFoundWithTarget = 0, probeFoundWithoutTarget = 0, targetTwice = 0,
        nullGuidPairOnly = 0, flagChanged = 0, caseOrSpaceMatched = 0;
};

void count(Coverage& coverage, const Table& table, const ModelResult& model) {
    const auto countExact = static_cast<int>(std::count_if(table.rows.begin(), table.rows.end(), [](const Row& row) {
        return row.guid == std::optional<std::string>(kTargetGuid);
    }));
    const bool anyFlagged = std::any_of(table.rows.begin(), table.rows.end(), [&](const Row& row) {
        return isEqual(row.gzs007004, "A", table.schema.gzs007004);
    });
    const bool nullGuidPair = std::any_of(table.rows.begin(), table.rows.end(), [&](const Row& row) {
        return !row.guid && isEqual(row.gzs007002, kGroup, table.schema.gzs007002) &&
               isEqual(row.gzs007005, kParent, table.schema.gzs007005);
    });
    const bool looseMatch = std::any_of(table.rows.begin(), table.rows.end(), [&](const Row& row) {
        return (isEqual(row.gzs007004, "A", table.schema.gzs007004) && row.gzs007004 != "A") ||
               (isEqual(row.gzs007002, kGroup, table.schema.gzs007002) && row.gzs007002 != kGroup);
    });
    ++coverage.seeds;
    coverage.probeFound += model.probeFindsRow;
    coverage.probeFoundWithTarget += model.probeFindsRow && countExact > 0;
    coverage.probeFoundWithoutTarget += model.probeFindsRow && countExact == 0;
    coverage.targetTwice += countExact == 2;
    coverage.nullGuidPairOnly += nullGuidPair && !model.probeFindsRow;
    coverage.flagChanged += anyFlagged;
    coverage.caseOrSpaceMatched += looseMatch;
}

TEST(ReferenceModel, RandomTablesMatchTheModelRowByRow) {
    const SeedRange seeds = seedsToRun();
    TempDir dir;
    LoadedPlugin plugin;
    Coverage coverage;
    for (std::uint64_t seed = seeds.first; seed <= seeds.last; ++seed) {
        const Table table = randomTable(seed);
        const ModelResult model = modelCorrection(table.schema, table.rows);
        count(coverage, table, model);

        const auto path = dir / ("seed-" + std::to_string(seed) + ".db");
        std::vector<Row> after;
        std::vector<std::string> sent;
        {
            SqliteFile db(path, table.schema.sql());
            db.insert(table.rows);
            dataaccess::DbConnection connection(db.path().string());
            StatementLog log(connection);
            plugin.call(&connection);
            after = db.rows();
            sent = log.texts();
        }
        std::filesystem::remove(path);

        std::vector<std::string> expectedSent{kFlagUpdate, kProbe};
        if (model.probeFindsRow) expectedSent.push_back(kTargetUpdate);
        if (after != model.rows || sent != expectedSent) {
            ADD_FAILURE() << "seed " << seed << " (replay with EDITDB_MODEL_SEED=" << seed << ")\n"
                          << "table before:\n" << describe(table);
            EXPECT_EQ(after, model.rows) << "rows after the call, against the model";
            EXPECT_EQ(sent, expectedSent) << "statements sent";
            break;
        }
    }
    std::cout << "[ model    ] seeds " << seeds.first << ".." << seeds.last << ": probe found a row in "
              << coverage.probeFound << " (target present " << coverage.probeFoundWithTarget << ", absent "
              << coverage.probeFoundWithoutTarget << "), target twice in " << coverage.targetTwice
              << ", only a NULL-GUID row with the pair in " << coverage.nullGuidPairOnly
              << ", a row flagged in " << coverage.flagChanged << ", a match through case or spaces in "
              << coverage.caseOrSpaceMatched << '\n';

    // A generator that stopped producing one of these situations would let
    // the comparison above pass without testing it.
    if (!seeds.replay && coverage.seeds >= 100) {
        EXPECT_GT(coverage.probeFoundWithTarget, 0);
        EXPECT_GT(coverage.probeFoundWithoutTarget, 0);
        EXPECT_GT(coverage.seeds - coverage.probeFound, 0);
        EXPECT_GT(coverage.targetTwice, 0);
        EXPECT_GT(coverage.nullGuidPairOnly, 0);
        EXPECT_GT(coverage.caseOrSpaceMatched, 0);
    }
}

}  // namespace
