#include "platform/sqlite/SqliteSetup.h"

#include <mutex>
#include <sqlite3.h>

namespace Sqlite {

void Prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // No memory statistics: nothing reads them, and keeping them takes a mutex and updates
        // counters at every allocation. Refused, harmlessly, once SQLite has started.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // What a savepoint or statement must be able to undo is kept in memory, however large:
        // a store holds its file in exclusive mode, where a journal that once went to a temporary
        // file stays a file for as long as the store is open, and every later move and save
        // inside a batch would then write its pages there.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, -1);
    });
}

}  // namespace Sqlite
