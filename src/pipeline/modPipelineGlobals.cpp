#include "pipeline/modPipelineGlobals.h"

clsStatistics* gStatistics = nullptr;
clsMessageAnalyser* gMessageAnalyser = nullptr;
clsQueue* gQueue = nullptr;
clsFolderMonitor* gFolderMonitor = nullptr;
