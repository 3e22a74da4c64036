#pragma once
#include <QString>
#include <cstdint>

// Small helpers shared by the files of classRulesDatabase.
namespace StoreInternal {

// A line in the program's log, when there is one.
void Log(const QString& text, int16_t level);

}  // namespace StoreInternal
