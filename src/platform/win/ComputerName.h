#pragma once
#include <QString>

namespace Win {

// The computer's name as the system reports it (the host name), whole, or empty text when the
// system gives none.
QString ComputerName();

}  // namespace Win
