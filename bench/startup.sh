#!/bin/sh
# Times the start of the stand-in mail client with the add-in on a profile of many folders: from
# the process's start to the add-in's log line "initialisation finished". With a second build
# directory (the peer, e.g. the same client built from an earlier commit) both are timed on copies
# of the same home, their starts alternating, so that a busy machine weighs on both alike. A
# measurement to run by hand on a quiet machine; it uses no network, and no test or CI job runs it.
#
#   bench/startup.sh [BUILD_DIR] [PEER_BUILD_DIR] [FOLDERS] [STARTS]   (defaults: build - 10000 7)
#
# FOLDERS folders "Folder <i>" are made below the Inbox, in groups of 100 below "Group <g>" folders
# (LAYOUT=flat puts them all directly below the Inbox). Each build first starts once untimed on its
# home (the one after the home was made rebuilds the folder cache from an empty table). Printed for
# each build: every start's wall seconds and its CPU seconds at the line, then min and median.
set -eu

build=${1:-build}
peer=${2:--}
folders=${3:-10000}
starts=${4:-7}
layout=${LAYOUT:-groups}
for dir in "$build" ${peer#-}; do
    [ -x "$dir/apps/mailhost/mailhost" ] || { echo "no $dir/apps/mailhost/mailhost: build first" >&2; exit 2; }
done

work=$(mktemp -d)
[ -z "${KEEP:-}" ] || echo "kept: $work"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# No lookup may leave the machine: the add-in's DNS questions go to a closed loopback port.
export OSTREL_DNS_SERVER=127.0.0.1:9
export QT_QPA_PLATFORM=offscreen

python3 - "$work" "$folders" "$starts" "$layout" "$build" ${peer#-} <<'EOF'
import os, shutil, statistics, subprocess, sys, time

work, folders, starts, layout = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
builds = sys.argv[5:]
line = b"Connect->MAPILogonComplete: initialisation finished"
ticks = os.sysconf("SC_CLK_TCK")

def client(build):
    return os.path.join(os.path.abspath(build), "apps", "mailhost", "mailhost")

# The home: folders made by a first run of the first build, without mail.
paths = []
for i in range(folders):
    paths.append(f"Inbox\\Folder {i}" if layout == "flat" else f"Inbox\\Group {i // 100}\\Folder {i}")
home = os.path.join(work, "home")
args = [client(builds[0]), "--home", home, "--headless", "--until-idle"]
for p in paths:
    args += ["--create-folder", p]
made = time.monotonic()
subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(f"home with {folders} folders ({layout}) made in {time.monotonic() - made:.1f} s")

def log_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            if name.lower().endswith(".log"):
                yield os.path.join(folder, name)

def sizes(root):
    return {path: os.path.getsize(path) for path in log_files(root)}

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

# One start: seconds from the start to the line reaching a log file under the home, and the
# process's CPU seconds then. The client is left to quit once idle.
def start(build, run_home):
    before = sizes(run_home)
    t0 = time.monotonic()
    proc = subprocess.Popen([client(build), "--home", run_home, "--headless", "--until-idle"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = None
    while found is None and proc.poll() is None:
        for path in log_files(run_home):
            with open(path, "rb") as f:
                f.seek(before.get(path, 0))
                if line in f.read():
                    found = (time.monotonic() - t0, cpu_seconds(proc.pid))
                    break
        else:
            time.sleep(0.0005)
    proc.wait()
    if found is None:
        sys.exit(f"{build}: the client quit (status {proc.returncode}) without the line")
    return found

# The home registered the add-in built beside the first build's client: each copy registers the
# add-in of its own build instead, so that every client runs with the add-in built with it.
def register_own_addin(run_home, build):
    first, own = os.path.dirname(client(builds[0])), os.path.dirname(client(build))
    for folder, _, files in os.walk(os.path.join(run_home, ".config", "Ostrel", "registry")):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(text.replace(first.encode(), own.encode()))

homes = {}
for n, build in enumerate(builds):
    homes[build] = os.path.join(work, f"run{n}")
    shutil.copytree(home, homes[build], symlinks=True)
    register_own_addin(homes[build], build)
    start(build, homes[build])  # untimed

results = {build: [] for build in builds}
for _ in range(starts):
    for build in builds:
        results[build].append(start(build, homes[build]))

for build in builds:
    walls = [w for w, _ in results[build]]
    cpus = [c for _, c in results[build]]
    print(f"== {build}: {starts} starts to \"initialisation finished\", {folders} folders")
    print("wall s: " + " ".join(f"{w:.3f}" for w in walls))
    print("cpu s:  " + " ".join(f"{c:.2f}" for c in cpus))
    print(f"wall s min {min(walls):.3f} median {statistics.median(walls):.3f}; "
          f"cpu s min {min(cpus):.2f} median {statistics.median(cpus):.2f}")
EOF
