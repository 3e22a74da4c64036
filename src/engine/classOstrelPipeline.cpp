// The pipeline's part of the engine's start-up and shut-down.
#include "engine/classOstrel.h"

void classOstrel::StartPipeline()
{
    // The mail pipeline's objects join the start-up once they are built.
}

void classOstrel::StopPipeline() {}
