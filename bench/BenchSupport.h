// Set-up shared by the benchmarks: a private home, an open profile, and a main that runs the
// benchmarks under an offscreen application.
#pragma once

#include <QTemporaryDir>
#include <functional>

#include "platform/outlook/Application.h"
#include "platform/outlook/NameSpace.h"

// A private home for the profile and the databases. HOME, the XDG folders and TMPDIR point into
// it, so it must be made before anything reads the environment.
struct BenchHome
{
    QTemporaryDir dir;
    BenchHome();
};

// The "Bench" profile in a private home, published as gOutlook while it lives.
struct BenchProfile
{
    BenchHome home;
    Outlook::ApplicationPtr app = Outlook::Application::Open(QStringLiteral("Bench"));
    Outlook::NameSpacePtr ns = app->GetNamespace(QStringLiteral("MAPI"));

    BenchProfile();
    ~BenchProfile();
};

class classOstrel;

// A running engine on the "Bench" profile, published as gEngine while it lives: its data and its
// installation folder inside the private home.
struct BenchEngine
{
    BenchProfile profile;
    classOstrel* engine = nullptr;

    BenchEngine();
    ~BenchEngine();
};

// The CPU time (user and system) the process has used so far, in seconds.
double ProcessCpuSeconds();

// Runs the benchmarks named on the command line under an offscreen QApplication. beforeExit runs
// after the benchmarks, while the application still exists (to drop shared fixtures).
int RunBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit = {});
