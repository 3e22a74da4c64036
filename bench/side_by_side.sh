#!/bin/sh
# Files the same mail with the same sender rules twice, side by side: by the stand-in mail client
# with the add-in (headless), and by dovecot's sieve-filter over a Maildir. A measurement to run by
# hand on a quiet machine; it uses no network, and no test or CI job runs it.
#
#   bench/side_by_side.sh [BUILD_DIR] [MESSAGES] [RULES] [RUNS]     (defaults: build 10000 100 5)
#
# Rule i files mail from sender<i>@example<i % 50>.com into folder "Folder <i>" below the Inbox;
# message j comes from sender j % RULES. Every run is timed by /usr/bin/time -v, and after each
# run every message's folder is checked on that side (message j in "Folder <j % RULES>", once).
# The sides take turns RUNS times, in the opposite order every other time, so that a machine
# that grows busier or quieter weighs on both alike; each figure is printed for every run, and
# the summary gives the medians.
#
# The headline is whole process against whole process: each side reads and parses the mail,
# files it and stores it, from its start to its exit. sieve-filter runs twice: with dovecot's
# default fsync (mail_fsync = optimized: a mailbox written is synced at its commit), and with
# mail_fsync = never, which matches the client's durability: its store (SQLite in WAL mode,
# synchronous=NORMAL) syncs at no commit, only when its log is copied back into the file.
# The floor (bench/filing_floor) is the least such work: a GMime parse of each message and its
# share of SQLite INSERT and UPDATE commits of 64 messages each; the client's cost is set against it.
# For the client also: the wall time from the end of delivery to the last move (from its own log,
# to the half-second tick that saw the last change), the CPU after delivery (the add-in files
# while delivery runs in slices, so this is the filing left once all mail is in), and its scan
# slices (from the add-in's log).
#
# Neither side's check of where the mail went is timed: the client's placements are read after its
# run by bench/mail_summary (the client's --summary, without starting the client), as sieve-filter's
# Maildir is listed after its run.
set -eu

build=${1:-build}
messages=${2:-10000}
rules=${3:-100}
runs=${4:-5}
mailhost="$build/apps/mailhost/mailhost"
floor="$build/bench/filing_floor"
summary="$build/bench/mail_summary"
# Every DNS question of the client goes to a loopback port where nothing answers.
export OSTREL_DNS_SERVER="${OSTREL_DNS_SERVER:-127.0.0.1:9}"
[ -x "$mailhost" ] || { echo "no $mailhost: build first" >&2; exit 2; }
[ -x "$floor" ] || { echo "no $floor: build with OSTREL_BENCH first" >&2; exit 2; }
[ -x "$summary" ] || { echo "no $summary: build with OSTREL_BENCH first" >&2; exit 2; }
command -v sieve-filter >/dev/null || { echo "sieve-filter is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 2; }

work=$(mktemp -d)
[ -z "${KEEP:-}" ] || echo "kept: $work"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# The mail, as a Maildir of its own for each run (sieve-filter moves the files it files).
python3 - "$work/mail" "$messages" "$rules" <<'EOF'
import os, sys
root, count, rules = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for sub in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(root, sub), exist_ok=True)
for j in range(count):
    i = j % rules
    text = (f"From: Sender {i} <sender{i}@example{i % 50}.com>\r\n"
            f"To: Bench User <me@home.org>\r\n"
            f"Subject: Message {j}\r\n"
            f"Date: Mon, 1 Jan 2024 10:{j // 60 % 60:02d}:{j % 60:02d} +0000\r\n"
            f"Message-ID: <m{j}@example{i % 50}.com>\r\n"
            f"\r\n"
            f"Short body of message {j}, a few words about nothing much.\r\n")
    with open(os.path.join(root, "cur", f"{1700000000 + j}.M{j}P1.bench:2,"), "w", newline="") as f:
        f.write(text)
EOF

# Seconds of CPU (user + system) of a /usr/bin/time -v report.
cpu_of() { awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} END {printf "%.2f", u + s}' "$1"; }
# Megabytes of the peak resident memory of a /usr/bin/time -v report.
peak_mb_of() { awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$1"; }
# Seconds of wall time of a /usr/bin/time -v report.
wall_of() {
    awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (k = 1; k <= n; ++k) s = s * 60 + t[k]; printf "%.2f", s}' "$1"
}
per_message() { awk -v c="$1" -v n="$messages" 'BEGIN {printf "%.1f", 1e6 * c / n}'; }

# Keeps one run's figure under its name, and prints it.
mkdir -p "$work/figures"
record() {
    echo "$2" >>"$work/figures/$1"
    echo "$1: $2"
}
# The median of a figure over the runs.
median() {
    sort -g "$work/figures/$1" | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Checks where every message went, from a listing on standard input of one message a line,
# "<folder name>\t<subject>": message j must be in "Folder <j % RULES>", once. Prints how many
# are right and a line for the first few that are not; false unless every one is right.
check_folders() {
    python3 -c '
import sys
messages, rules = int(sys.argv[1]), int(sys.argv[2])
seen, wrong = {}, 0
for line in sys.stdin:
    folder, _, subject = line.rstrip("\n").partition("\t")
    words = subject.split()
    if len(words) != 2 or words[0] != "Message" or not words[1].isdigit():
        continue
    j = int(words[1])
    seen[j] = seen.get(j, 0) + 1
    if folder != "Folder %d" % (j % rules):
        wrong += 1
        if wrong <= 5:
            print("message %d is in %r, not in Folder %d" % (j, folder, j % rules))
missing = [j for j in range(messages) if j not in seen]
extra = sum(n - 1 for n in seen.values())
for j in missing[:5]:
    print("message %d is in no folder" % j)
if extra:
    print("%d message(s) are there more than once" % extra)
right = messages - len(missing) - wrong - extra
print("placements checked: %d of %d right" % (right, messages))
sys.exit(0 if right == messages else 1)
' "$messages" "$rules"
}

# The folder name and subject of every message of a Maildir ("INBOX" for its own; Maildir++
# folders ".<name>").
maildir_listing() {
    python3 -c '
import os, sys
root = sys.argv[1]
def subject(path):
    with open(path, "rb") as f:
        for line in f:
            if line in (b"\r\n", b"\n"):
                break
            if line.lower().startswith(b"subject:"):
                return line[8:].decode("utf-8", "replace").strip()
    return ""
for entry in sorted(os.listdir(root)):
    if entry in ("cur", "new"):
        folder, subs = "INBOX", [entry]
    elif entry.startswith(".") and os.path.isdir(os.path.join(root, entry)):
        folder, subs = entry[1:], [os.path.join(entry, "cur"), os.path.join(entry, "new")]
    else:
        continue
    for sub in subs:
        path = os.path.join(root, sub)
        for name in (os.listdir(path) if os.path.isdir(path) else []):
            print("%s\t%s" % (folder, subject(os.path.join(path, name))))
' "$1"
}

# The same from the client's summary: a folder line "<path>  (<count>)", then its messages
# "    <mark><sender, 30 wide>  <subject>[  [rules ...]]".
summary_listing() {
    python3 -c '
import sys
folder = None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    if not line.startswith("    "):
        folder = line.rsplit("  (", 1)[0].split("\\")[-1]
        continue
    subject = line[4 + 2 + 30 + 2:].split("  [rules ")[0]
    print("%s\t%s" % (folder, subject))
' "$1"
}

checks_failed=0
{
    echo 'require ["fileinto", "mailbox"];'
    i=0
    while [ $i -lt "$rules" ]; do
        echo "if address :is \"from\" \"sender$i@example$((i % 50)).com\" { fileinto :create \"Folder $i\"; stop; }"
        i=$((i + 1))
    done
} >"$work/rules.sieve"
# Dovecot gives no mail access to root: run as root, it files as nobody.
uid=$(id -u)
gid=$(id -g)
if [ "$uid" = 0 ]; then
    uid=$(id -u nobody)
    gid=$(id -g nobody)
    chmod 755 "$work"
fi

# Runs sieve-filter with the given mail_fsync on a fresh copy of the mail and records its figures
# under sieve-<fsync>.
run_sieve() {
    fsync=$1
    echo "== sieve-filter, mail_fsync = $fsync: $messages messages, $rules rules"
    sieve="$work/sieve-$fsync"
    rm -rf "$sieve"
    mkdir -p "$sieve/Maildir"
    cp -r "$work/mail/." "$sieve/Maildir/"
    cp "$work/rules.sieve" "$sieve/rules.sieve"
    [ "$(id -u)" != 0 ] || chown -R "$uid:$gid" "$sieve"
    printf '%s\n' "mail_location = maildir:$sieve/Maildir" "mail_home = $sieve" "mail_uid = $uid" \
        "mail_gid = $gid" "mail_fsync = $fsync" "first_valid_uid = 1" "first_valid_gid = 1" >"$sieve/dovecot.conf"
    # -W: the messages filed are removed from the source mailbox, as a move.
    /usr/bin/time -v -o "$sieve/time.txt" sieve-filter -c "$sieve/dovecot.conf" -e -W -C \
        "$sieve/rules.sieve" INBOX >"$sieve/out.txt" 2>&1 || { cat "$sieve/out.txt" >&2; exit 1; }
    cpu=$(cpu_of "$sieve/time.txt")
    maildir_listing "$sieve/Maildir" | check_folders || checks_failed=1
    record "sieve-$fsync wall s" "$(wall_of "$sieve/time.txt")"
    record "sieve-$fsync cpu s (whole process)" "$cpu"
    record "sieve-$fsync cpu us per message (whole process)" "$(per_message "$cpu")"
    record "sieve-$fsync peak memory MB" "$(peak_mb_of "$sieve/time.txt")"
}

# Runs the floor on a fresh store and records its figures under floor.
run_floor() {
    echo "== floor: GMime parse and batched SQLite writes, $messages messages"
    rm -f "$work/floor.db" "$work/floor.db-wal" "$work/floor.db-shm"
    /usr/bin/time -v -o "$work/floor-time.txt" "$floor" "$work/mail" "$work/floor.db" >"$work/floor-out.txt"
    [ "$(cat "$work/floor-out.txt")" = "$messages" ] || { echo "the floor filed $(cat "$work/floor-out.txt")" >&2; exit 1; }
    cpu=$(cpu_of "$work/floor-time.txt")
    record "floor cpu us per message (whole process)" "$(per_message "$cpu")"
}

client="$work/client"
data="$client/home/.local/share/Ostrel/Outlook"
mkdir -p "$data" "$client/home/.config/Ostrel/registry"
# The rules, as the rule files a new home converts on its first start.
{
    printf '8,%s\r\n' "$rules"
    printf 'From,1\r\nTo,1\r\nIncluding this text in subject,1\r\nIncluding this text in body,1\r\n'
    printf 'Target Folder,1\r\nCopy or Move,1\r\nStop Processing?,3\r\nMark as read,3\r\n'
    i=0
    while [ $i -lt "$rules" ]; do
        printf 'sender%s@example%s.com,,,,\\\\Personal Folders\\Inbox\\Folder %s,M,TRUE,FALSE\r\n' $i $((i % 50)) $i
        i=$((i + 1))
    done
} >"$data/Incoming Mail.csv"
set -- --home "$client/home" --headless --until-idle
i=0
while [ $i -lt "$rules" ]; do
    set -- "$@" --create-folder "Inbox\\Folder $i"
    i=$((i + 1))
done
# A first run makes the home, the rules database and the folders, without mail.
"$mailhost" "$@" >"$client/first.txt" 2>&1 || { cat "$client/first.txt" >&2; exit 1; }

# Runs the client on a copy of the home with the mail; each line it writes to standard error gets
# the time it was read. The add-in logs at the given detail level. Where the mail went is read
# afterwards, in a process of its own that is not timed.
run_client() {
    rm -rf "$client/run"
    cp -r "$client/home" "$client/run"
    printf '\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvale\\Ostrel\\Logging]\r\n"Level"="%s"\r\n' "$1" \
        >>"$client/run/.config/Ostrel/registry/HKEY_CURRENT_USER.reg"
    shift
    /usr/bin/time -v -o "$client/time.txt" "$mailhost" --home "$client/run" --headless --until-idle \
        --deliver "$work/mail" "$@" 2>&1 >"$client/out.txt" |
        while IFS= read -r line; do
            echo "$(date +%s.%N) $line"
            # The client's CPU seconds once the mail is in: what delivery cost.
            case $line in *delivered*)
                pid=$(pgrep -n -f "mailhost --home $client/run") &&
                    awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f\n", ($14 + $15) / hz}' "/proc/$pid/stat" \
                        >"$client/delivery_cpu.txt" ;;
            esac
        done >"$client/stderr.txt"
    "$summary" "$client/run" >"$client/summary.txt"
}

# One run of the client without its detail log, its figures recorded under client.
run_client_measured() {
    echo "== mail client and add-in: $messages messages, $rules rules"
    run_client 0
    delivered=$(awk '/delivered/ {print $1; exit}' "$client/stderr.txt")
    quit=$(awk '/quitting/ {print $1; exit}' "$client/stderr.txt")
    [ -n "$delivered" ] && [ -n "$quit" ] || { cat "$client/stderr.txt" >&2; exit 1; }
    filed=$(grep -c '^ .*\[rules' "$client/summary.txt" || true)
    summary_listing "$client/summary.txt" | check_folders || checks_failed=1
    inbox=$(grep -c '^\\\\Personal Folders\\Inbox  ' "$client/summary.txt" || true)
    client_cpu=$(cpu_of "$client/time.txt")
    echo "$(grep -m1 delivered "$client/stderr.txt" | cut -d' ' -f2-)"
    echo "messages filed by a rule: $filed; Inbox listed (0: empty): $inbox"
    # The client quits after two quiet ticks of 500 ms: the last change was seen 1 to 1.5 s before.
    record "client wall s, delivered to quitting" "$(awk -v a="$delivered" -v b="$quit" 'BEGIN {printf "%.2f", b - a}')"
    record "client wall s, delivered to the last change (+-0.5)" \
        "$(awk -v a="$delivered" -v b="$quit" 'BEGIN {printf "%.2f", b - a - 1.0}')"
    record "client cpu s (whole process, delivery included)" "$client_cpu"
    record "client cpu us per message (whole process)" "$(per_message "$client_cpu")"
    delivery_cpu=$(cat "$client/delivery_cpu.txt" 2>/dev/null || echo 0)
    record "client cpu s up to the end of delivery (start and delivery)" "$delivery_cpu"
    record "client cpu us per message after the end of delivery" \
        "$(awk -v c="$client_cpu" -v d="$delivery_cpu" -v n="$messages" 'BEGIN {printf "%.1f", 1e6 * (c - d) / n}')"
    record "client peak memory MB" "$(peak_mb_of "$client/time.txt")"
}

# The sides in turn: dovecot's default fsync (a mailbox written is synced at its commit), no sync
# at a commit (as the client's store), and the client; every other run in the opposite order.
run=1
while [ $run -le "$runs" ]; do
    echo "==== run $run of $runs"
    if [ $((run % 2)) = 1 ]; then
        run_sieve optimized
        run_sieve never
        run_floor
        run_client_measured
    else
        run_client_measured
        run_floor
        run_sieve never
        run_sieve optimized
    fi
    run=$((run + 1))
done

# Once more with the add-in's detail log, for its scan slices (one timing line each).
run_client 4
# (the detail log rotates at its size limit: every file of it counts)
slices=$(cat "$client/run/.local/share/Ostrel/Outlook/"Ostrel*.log | grep -c 'MonitoredFolder->CheckNew: Get item count' || true)
echo "scan slices (detail log on): $slices"

echo "==== medians of $runs runs ($messages messages, $rules rules)"
for figure in "$work/figures/"*; do
    name=$(basename "$figure")
    echo "$name: $(median "$name")   (runs: $(tr '\n' ' ' <"$figure"))"
done

echo "== whole process against whole process: median cpu us per message ($messages messages, $rules rules)"
client_cpu=$(median "client cpu us per message (whole process)")
never=$(median "sieve-never cpu us per message (whole process)")
optimized=$(median "sieve-optimized cpu us per message (whole process)")
echo "client: $client_cpu"
floor_cpu=$(median "floor cpu us per message (whole process)")
echo "floor (GMime parse and batched SQLite writes): $floor_cpu; the client costs $(awk -v a="$client_cpu" -v b="$floor_cpu" 'BEGIN {printf "%.2f", a / b}') x the floor"
echo "sieve-filter, mail_fsync = never (the client's durability): $never, $(awk -v a="$never" -v b="$client_cpu" 'BEGIN {printf "%.2f", a / b}') x the client's"
echo "sieve-filter, mail_fsync = optimized (dovecot's default): $optimized, $(awk -v a="$optimized" -v b="$client_cpu" 'BEGIN {printf "%.2f", a / b}') x the client's"
[ "$checks_failed" = 0 ] || { echo "some message was not where its rule files it: see above" >&2; exit 1; }
