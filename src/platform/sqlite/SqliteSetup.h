#pragma once

namespace Sqlite {

// Sets SQLite up for the process: called before every open of a file, so that it runs before
// SQLite starts; the first call does the work, the others return at once.
void Prepare();

}  // namespace Sqlite
