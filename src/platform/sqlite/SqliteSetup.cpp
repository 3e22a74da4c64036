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
    });
}

}  // namespace Sqlite
