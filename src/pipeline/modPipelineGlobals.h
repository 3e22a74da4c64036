#pragma once
#include <memory>

class clsStatistics;
class clsMessageAnalyser;
class clsQueue;
class clsFolderMonitor;

// Program-wide objects of the mail pipeline. The engine's start-up makes them in this order
// (statistics, analyser, queue, folder monitor) and its end releases them, the folder monitor
// first, since its watched folders point at the other three. Null before and after; the mail
// timer skips a missing queue and logs a missing folder monitor.
extern std::unique_ptr<clsStatistics> gStatistics;
extern std::unique_ptr<clsMessageAnalyser> gMessageAnalyser;
extern std::unique_ptr<clsQueue> gQueue;
extern std::unique_ptr<clsFolderMonitor> gFolderMonitor;
