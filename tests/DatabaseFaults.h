#pragma once

// Faults raised by the database itself while the correction runs: calling
// the plug-in on a host connection and catching what reaches the host, and
// the rows the cases are built from.

#include "TestSupport.h"

#include <editdb/dataaccess/DatabaseError.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace faults {

using namespace testsupport;

// What the host saw of a call that failed.
struct FailedCall {
    std::string message;
    long code = 0;
    std::string statement;
    std::vector<std::string> sent;
    std::size_t queriesLeft = 0;
};

// Calls the plug-in on a fresh host connection and catches its failure.
inline FailedCall callExpectingFailure(const std::string& connectionString, const char* caseName) {
    LoadedPlugin plugin;
    dataaccess::DbConnection connection(connectionString);
    StatementLog log(connection);
    FailedCall call;
    try {
        plugin.call(&connection);
        ADD_FAILURE() << "the call succeeded";
    } catch (const dataaccess::DatabaseError& error) {
        call.message = error.what();
        call.code = error.code();
        call.statement = error.statement();
    }
    call.sent = log.texts();
    call.queriesLeft = connection.DataSetCount();
    std::cout << "[ fault    ] " << caseName << ": the host caught \"" << call.message << "\" (code " << call.code
              << ") after " << call.sent.size() << " statement(s), from:"
              << call.statement.substr(0, call.statement.find_last_not_of("\r\n") + 1) << '\n';
    return call;
}

inline void expectRefusal(const FailedCall& call, const char* message, long code, std::vector<std::string> sent) {
    EXPECT_EQ(call.message, message);
    EXPECT_EQ(call.code, code);
    EXPECT_EQ(call.sent, sent) << "nothing after the failing statement may be sent";
    if (!call.sent.empty()) {
        EXPECT_EQ(call.statement, call.sent.back());
    }
    EXPECT_EQ(call.queriesLeft, 0u);
}

inline const Row kFlagged{"G-A", "X", "A", "P", 5, 0};
inline const Row kTarget{kTargetGuid, kGroup, "B", kParent, 7, 0};
inline const Row kOther{"G-other", kGroup, "B", kParent, 1, 0};

inline Row applied(Row row) {
    if (row.gzs007004 == "A") row.ssss014 = -1;
    if (row.guid == kTargetGuid) row.gzs007006 = 0;
    return row;
}

}  // namespace faults
