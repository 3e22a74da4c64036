/*
 * Holds the pipeline's program-wide objects in owning pointers that start out null; the includes
 * complete the types for their destruction.
 */
#include "pipeline/modPipelineGlobals.h"

#include "pipeline/clsFolderMonitor.h"
#include "pipeline/clsMessageAnalyser.h"
#include "pipeline/clsQueue.h"
#include "pipeline/clsStatistics.h"

std::unique_ptr<clsStatistics> gStatistics;
std::unique_ptr<clsMessageAnalyser> gMessageAnalyser;
std::unique_ptr<clsQueue> gQueue;
std::unique_ptr<clsFolderMonitor> gFolderMonitor;
