#pragma once

class clsStatistics;
class clsMessageAnalyser;
class clsQueue;
class clsFolderMonitor;

// Program-wide objects of the mail pipeline. The engine's start-up makes them in this order
// (statistics, analyser, queue, folder monitor) and its end releases them, the folder monitor
// first, since its watched folders point at the other three. Null before and after; the mail
// timer skips a missing queue and logs a missing folder monitor.
extern clsStatistics* gStatistics;
extern clsMessageAnalyser* gMessageAnalyser;
extern clsQueue* gQueue;
extern clsFolderMonitor* gFolderMonitor;
