#!/bin/sh
# Files the same mail with the same sender rules twice, side by side: by the stand-in mail client
# with the add-in (headless), and by dovecot's sieve-filter over a Maildir. A measurement to run by
# hand on a quiet machine; it uses no network, and no test or CI job runs it.
#
#   bench/side_by_side.sh [BUILD_DIR] [MESSAGES] [RULES]     (defaults: build 10000 100)
#
# Rule i files mail from sender<i>@example<i % 50>.com into folder "Folder <i>" below the Inbox;
# message j comes from sender j % RULES. Both runs are timed by /usr/bin/time -v. Printed for each:
# the wall time from the end of delivery to the last move (for the client, from its own log of
# the run, to the half-second tick that saw the last change), the whole process's CPU time, and
# that CPU time per filed message; for the client also its scan slices (from the add-in's log).
set -eu

build=${1:-build}
messages=${2:-10000}
rules=${3:-100}
mailhost="$build/apps/mailhost/mailhost"
[ -x "$mailhost" ] || { echo "no $mailhost: build first" >&2; exit 2; }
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

# Seconds of CPU (user + system) and wall seconds of a /usr/bin/time -v report.
cpu_of() { awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} END {printf "%.2f", u + s}' "$1"; }

echo "== sieve-filter: $messages messages, $rules rules"
sieve="$work/sieve"
mkdir -p "$sieve/Maildir"
cp -r "$work/mail/." "$sieve/Maildir/"
{
    echo 'require ["fileinto", "mailbox"];'
    i=0
    while [ $i -lt "$rules" ]; do
        echo "if address :is \"from\" \"sender$i@example$((i % 50)).com\" { fileinto :create \"Folder $i\"; stop; }"
        i=$((i + 1))
    done
} >"$sieve/rules.sieve"
# Dovecot gives no mail access to root: run as root, it files as nobody.
uid=$(id -u)
gid=$(id -g)
if [ "$uid" = 0 ]; then
    uid=$(id -u nobody)
    gid=$(id -g nobody)
    chmod 755 "$work"
    chown -R "$uid:$gid" "$sieve"
fi
cat >"$sieve/dovecot.conf" <<EOF
mail_location = maildir:$sieve/Maildir
mail_home = $sieve
mail_uid = $uid
mail_gid = $gid
first_valid_uid = 1
first_valid_gid = 1
EOF
# -W: the messages filed are removed from the source mailbox, as a move.
/usr/bin/time -v -o "$sieve/time.txt" sieve-filter -c "$sieve/dovecot.conf" -e -W -C \
    "$sieve/rules.sieve" INBOX >"$sieve/out.txt" 2>&1 || { cat "$sieve/out.txt" >&2; exit 1; }
left=$(find "$sieve/Maildir/cur" "$sieve/Maildir/new" -type f | wc -l)
sieve_wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (k = 1; k <= n; ++k) s = s * 60 + t[k]; printf "%.2f", s}' "$sieve/time.txt")
sieve_cpu=$(cpu_of "$sieve/time.txt")
echo "left in the source: $left"
echo "wall s: $sieve_wall"
echo "cpu s: $sieve_cpu"
echo "cpu us per filed message: $(awk -v c="$sieve_cpu" -v n="$messages" -v l="$left" 'BEGIN {printf "%.1f", 1e6 * c / (n - l)}')"

echo "== mail client and add-in: $messages messages, $rules rules"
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
# the time it was read. The add-in logs at the given detail level.
run_client() {
    rm -rf "$client/run"
    cp -r "$client/home" "$client/run"
    printf '\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvale\\Ostrel\\Logging]\r\n"Level"="%s"\r\n' "$1" \
        >>"$client/run/.config/Ostrel/registry/HKEY_CURRENT_USER.reg"
    shift
    /usr/bin/time -v -o "$client/time.txt" "$mailhost" --home "$client/run" --headless --until-idle \
        --deliver "$work/mail" --summary "$@" 2>&1 >"$client/summary.txt" |
        while IFS= read -r line; do
            echo "$(date +%s.%N) $line"
            # The client's CPU seconds once the mail is in: what delivery cost.
            case $line in *delivered*)
                pid=$(pgrep -n -f "mailhost --home $client/run") &&
                    awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f\n", ($14 + $15) / hz}' "/proc/$pid/stat" \
                        >"$client/delivery_cpu.txt" ;;
            esac
        done >"$client/stderr.txt"
}

run_client 0
delivered=$(awk '/delivered/ {print $1; exit}' "$client/stderr.txt")
quit=$(awk '/quitting/ {print $1; exit}' "$client/stderr.txt")
[ -n "$delivered" ] && [ -n "$quit" ] || { cat "$client/stderr.txt" >&2; exit 1; }
filed=$(grep -c '^ .*\[rules' "$client/summary.txt" || true)
inbox=$(grep -c '^\\\\Personal Folders\\Inbox  ' "$client/summary.txt" || true)
client_cpu=$(cpu_of "$client/time.txt")
echo "$(grep -m1 delivered "$client/stderr.txt" | cut -d' ' -f2-)"
echo "messages filed by a rule: $filed; Inbox listed (0: empty): $inbox"
# The client quits after two quiet ticks of 500 ms: the last change was seen 1 to 1.5 s before.
echo "wall s, delivered to quitting: $(awk -v a="$delivered" -v b="$quit" 'BEGIN {printf "%.2f", b - a}')"
echo "wall s, delivered to the last change (+-0.5): $(awk -v a="$delivered" -v b="$quit" 'BEGIN {printf "%.2f", b - a - 1.0}')"
echo "cpu s (whole process, delivery included): $client_cpu"
delivery_cpu=$(cat "$client/delivery_cpu.txt" 2>/dev/null || echo 0)
echo "cpu us per filed message: $(awk -v c="$client_cpu" -v n="$messages" 'BEGIN {printf "%.1f", 1e6 * c / n}')"
echo "cpu s up to the end of delivery (start and delivery): $delivery_cpu"
echo "cpu us per filed message after delivery: $(awk -v c="$client_cpu" -v d="$delivery_cpu" -v n="$messages" 'BEGIN {printf "%.1f", 1e6 * (c - d) / n}')"

# Again with the add-in's detail log, for its scan slices (one timing line each).
run_client 4
# (the detail log rotates at its size limit: every file of it counts)
slices=$(cat "$client/run/.local/share/Ostrel/Outlook/"Ostrel*.log | grep -c 'MonitoredFolder->CheckNew: Get item count' || true)
echo "scan slices (detail log on): $slices"
