#pragma once

// An undo file made by a real run of editdb-host on a small database, and
// the pieces of it that the tests damage or rewrite.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace undofiles {

using namespace testsupport;

inline const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
inline const Row kOther{kOtherGuid, kGroup, "B", kParent, 1, 0};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A database that the correction has changed, and the undo file that
// undoes it; `original` is the database as it was before.
class UndoFixture : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kKeyedGzs007Schema};
    std::string original;
    std::filesystem::path undo = dir / "fix.undo";

    void SetUp() override {
        db.insert({kTarget, kOther});
        original = dumpDatabase(db.path());
        const ProcessResult run = host({"--undo-file", undo.string(), pluginPath().string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    ProcessResult host(std::vector<std::string> arguments, const std::filesystem::path& database = {}) const {
        arguments.insert(arguments.begin(), hostPath().string());
        arguments.push_back((database.empty() ? db.path() : database).string());
        return runProcess(arguments);
    }
    ProcessResult showUndo(const std::filesystem::path& file, bool json = false) const {
        std::vector<std::string> arguments{hostPath().string(), "--show-undo", file.string()};
        if (json) arguments.insert(arguments.begin() + 1, "--json");
        return runProcess(arguments);
    }

    // The changeset inside the undo file, as its payload line measures it.
    std::string payload() const {
        const std::string bytes = readFile(undo);
        const std::string marker = "\npayload sqlite-changeset ";
        const std::size_t line = bytes.find(marker);
        const std::size_t end = bytes.find('\n', line + 1);
        const std::string text = bytes.substr(line + marker.size(), end - line - marker.size());
        const std::size_t length = std::stoul(text.substr(text.find("changes ") + 8));
        return bytes.substr(end + 1, length);
    }
    // The undo file as 0.1.0 wrote it: the first line, then the changeset.
    std::string format1() const { return "editdb-host undo file 1\n" + payload(); }
};

}  // namespace undofiles
