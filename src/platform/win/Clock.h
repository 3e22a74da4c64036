#pragma once
#include <QDateTime>
#include <functional>

namespace Win {

// The local date and time "now". Everything that stamps or schedules by wall-clock time asks this
// function, so tests can fix the clock and get the same answer every time.
QDateTime Now();

// Replaces the clock (tests); an empty function puts the system clock back.
void SetClockSource(std::function<QDateTime()> source);
void ResetClockSource();

}  // namespace Win
