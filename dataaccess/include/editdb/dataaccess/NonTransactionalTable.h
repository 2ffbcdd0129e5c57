#pragma once

#include <string>

namespace dataaccess {

// A table whose engine takes no part in transactions: a rollback leaves
// its changes in place (MariaDB's MyISAM, Aria, MEMORY...).
struct NonTransactionalTable {
    std::string name;    // as the database spells it
    std::string engine;  // the engine's name, as the database gives it
};

}  // namespace dataaccess
