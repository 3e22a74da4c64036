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
        // What a savepoint or statement must be able to undo is kept in memory, in one block, up
        // to this size before it goes to a temporary file: a move or save inside a batch stays
        // below it but for a message of more than some dozens of kilobytes. Sizes above 128 KiB
        // make SQLite fail a write whose journal passes them as if the disk were full.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 64 * 1024);
    });
}

}  // namespace Sqlite
