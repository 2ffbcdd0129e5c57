// editdb-host's progress line on a Windows console: drawn while a statement
// runs long, and wiped when it ends, through the console's own calls. The
// test shares its console with the host (under Wine, with-console.sh gives
// it one) and reads what the console shows. The statement is made to run
// long by holding the database locked from here.

#include "TestSupport.h"

#include <platform/windows/Text.h>

#include <windows.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace testsupport;

namespace {

// What the console shows on the cursor's line, without trailing blanks.
std::string cursorLine() {
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) throw std::runtime_error("this test needs a console");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool known = GetConsoleScreenBufferInfo(console, &info);
    std::wstring line(known ? static_cast<std::size_t>(info.dwSize.X) : 0, L' ');
    DWORD read = 0;
    const COORD lineStart{0, info.dwCursorPosition.Y};
    ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), lineStart, &read);
    CloseHandle(console);
    line.resize(read);
    line.erase(line.find_last_not_of(L' ') + 1);
    return editdb::host::platform::narrow(line);
}

TEST(ConsoleProgressLine, DrawnWhileAStatementWaitsAndWipedWhenItEnds) {
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kGzs007Schema);
    db.insert({target(7, "A"), otherMatch()});
    SqliteDatabase lock = openSqlite(db.path(), SQLITE_OPEN_READWRITE);
    execSqlite(lock.get(), "BEGIN EXCLUSIVE");

    ChildProcess host({hostPath().string(), pluginPath().string(),
                       "sqlite:Database=" + db.path().string() + ";BusyTimeout=60000"},
                      ChildOutput::Console);
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.rfind("running for ", 0) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = cursorLine();
    }
    EXPECT_EQ(shown.rfind("running for ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" s: update GZS007 set SSSS014=-1 where GZS007004='A'"), std::string::npos) << shown;

    lock.reset();
    const std::string report = host.readAll();
    EXPECT_EQ(host.wait(), 0) << report;
    EXPECT_EQ(cursorLine(), "") << "the line is wiped";
    EXPECT_EQ(reportField(report, "outcome"), "applied: 2 rows changed") << report;
}

}  // namespace
