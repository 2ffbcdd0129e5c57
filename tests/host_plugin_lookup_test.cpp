// Which file a PLUGIN argument loads: a bare name only from the plug-in
// directory beside the program (the build tree has an installed tree's
// layout), never from the working directory; anything else is a path.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
const Row kOther{"G-other", kGroup, "B", kParent, 1, 0};
const Row kCorrected{kTargetGuid, kGroup, "A", kParent, 0, -1};

// The plug-in's file name with its name part replaced: libNAME.so, NAME.dll.
std::string pluginFileNamed(const std::string& name) {
    std::string file = pluginPath().filename().string();
    return file.replace(file.find("gzs007fix"), 9, name);
}

class PluginLookup : public ::testing::Test {
protected:
    // Taken before SetUp changes the working directory: under Wine the
    // build's path has no drive, and would be read against the new one.
    const fs::path plugin = fs::canonical(fs::absolute(pluginPath()));
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};
    fs::path workingDirectory = fs::current_path();

    void SetUp() override {
        db.insert({kTarget, kOther});
        // The host inherits this directory: a plug-in put here is in its
        // working directory.
        fs::current_path(dir.path());
    }
    void TearDown() override { fs::current_path(workingDirectory); }

    ProcessResult run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), hostPath().string());
        return runProcess(arguments);
    }
    // A copy of the build's plug-in under another name, in the working directory.
    fs::path copyIntoWorkingDirectory(const std::string& fileName) const {
        fs::copy_file(plugin, dir / fileName);
        return dir / fileName;
    }
};

struct LoadCase {
    const char* name;
    std::string argument;
    fs::path loaded;  // as the report must name it
};

TEST_F(PluginLookup, ReportNamesTheAbsolutePathOfWhatEachArgumentLoaded) {
    const fs::path byName = plugin;
    const fs::path copy = copyIntoWorkingDirectory(pluginFileNamed("cwdfix"));
    const LoadCase cases[] = {
        {"a name, from the plug-in directory", "gzs007fix", byName},
        {"an absolute path", plugin.string(), byName},
        {"a relative path with a directory", "./" + copy.filename().string(), fs::canonical(copy)},
        // A suffix makes it a file name, opened where the user is.
        {"a file name with its suffix", copy.filename().string(), fs::canonical(copy)},
    };
    for (const LoadCase& loadCase : cases) {
        SCOPED_TRACE(loadCase.name);
        db.exec("UPDATE GZS007 SET GZS007006 = 7, SSSS014 = 0 WHERE GZS007004 = 'A'");
        const ProcessResult text = run({loadCase.argument, db.path().string()});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(db.rows(), (std::vector<Row>{kCorrected, kOther}));
        EXPECT_EQ(fs::path(reportField(text.out, "plug-in")), loadCase.loaded);

        const ProcessResult json = run({"--json", "--dry-run", loadCase.argument, db.path().string()});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(fs::u8path(nlohmann::json::parse(json.out).at("plug_in").get<std::string>()), loadCase.loaded)
            << json.out;
    }
}

TEST_F(PluginLookup, NameNotFoundIsAUsageErrorThatNamesTheDirectorySearched) {
    const ProcessResult result = run({"nosuchfix", db.path().string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("no plug-in named 'nosuchfix' in " + plugin.parent_path().string()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther}));
}

// A plug-in dropped into the directory the user stands in must not run in
// place of, or instead of, an installed one: a name is looked up only in
// the plug-in directory, whatever file the working directory holds.
TEST_F(PluginLookup, NameIsNeverTakenFromTheWorkingDirectory) {
    copyIntoWorkingDirectory(pluginFileNamed("cwdfix"));
    copyIntoWorkingDirectory("cwdfix");
    const ProcessResult result = run({"cwdfix", db.path().string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("no plug-in named 'cwdfix' in "), std::string::npos) << result.err;
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther}));
}

// What is not a plain name is a path, so that a drive, a stray space or a
// dot never turns into a file of the plug-in directory; a file name alone
// that the working directory lacks, where the plug-in directory holds what
// it probably meant, says which name to give.
TEST_F(PluginLookup, WhatIsNotAPlainNameIsAPathWithAHintWhereOneFits) {
    struct PathCase {
        std::string argument;
        bool hintsTheName;
    };
    const std::string suffix = pluginPath().extension().string();
    std::string upperSuffix = suffix;
    for (char& c : upperSuffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const PathCase cases[] = {
        {"gzs007fix" + suffix, true},
        {pluginFileNamed("gzs007fix"), true},
        {"gzs007fix" + upperSuffix, true},
        {"gzs007fix ", true},
        {"D:gzs007fix", false},
        {"..", false},
        {".", false},
        {"sub\\gzs007fix", false},
    };
    for (const PathCase& pathCase : cases) {
        SCOPED_TRACE("argument '" + pathCase.argument + "'");
        const ProcessResult result = run({pathCase.argument, db.path().string()});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.err.find("no plug-in named"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("give its name alone: gzs007fix") != std::string::npos, pathCase.hintsTheName)
            << result.err;
        EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther}));
    }
}

TEST_F(PluginLookup, HelpNamesThePluginDirectory) {
    const ProcessResult result = run({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    const std::string directory = plugin.parent_path().string();
    EXPECT_NE(result.out.find("Plug-ins named without a path are loaded from " + directory + ".\n"), std::string::npos)
        << result.out;
}

}  // namespace
