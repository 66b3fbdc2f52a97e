#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# docs/converting.md's recipe for many machines, run as the page writes it: GNU Parallel's
# --sshlogin hands batches of 100 paths to tarn convert -j 1 on machines that share the
# archive's folder. The machines are two logins to an sshd the test starts on 127.0.0.1 (a free
# high port, throw-away host and user keys in the test's folder; the machine's own ssh setup is
# neither read nor changed), one by 127.0.0.1 and one by localhost, so GNU Parallel sees two
# sshlogins. Both run batches, every document is converted once and reported once, the broken
# one fails its batch without stopping the others, and outputs and report are those of one tarn
# convert over the whole list.
#   tests/cli/convert_across_machines.sh TARN SAMPLE.wps CONVERTING.md
# Exits 77 (skipped) only where it cannot run: no GNU Parallel, no OpenSSH, or an sshd that
# cannot start here.
set -uo pipefail
tarn=$(readlink -f "$1")
sample=$2
page=$3
skip() { echo "skip: $1"; exit 77; }
source "$(dirname "$0")/recipes.bash"

command -v parallel >/dev/null || skip "GNU Parallel is not installed (tools/install-deps installs it)"
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] && command -v ssh >/dev/null && command -v ssh-keygen >/dev/null ||
  skip "OpenSSH's sshd, ssh or ssh-keygen is not installed (tools/install-deps installs them)"

work=$(mktemp -d)
keys=$work/ssh
sshd_pid=
made_privsep_dir=0
cleanup() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
  fi
  [ "$made_privsep_dir" = 0 ] || rmdir /run/sshd 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' INT TERM HUP

make_archive "$work/archive" "$sample"
SAMPLE_TEXT=$work/expected.txt
"$tarn" text "$sample" >"$SAMPLE_TEXT" || fail "tarn text of the sample"
convert_once "$tarn" "$work/archive" "$work"

# Debian's sshd runs its unprivileged half in /run/sshd and will not start without it; the
# folder is made for the test and removed after it when the machine had none.
if [ ! -d /run/sshd ] && [ "$(id -u)" = 0 ]; then
  mkdir -m 755 /run/sshd && made_privsep_dir=1
fi

mkdir -m 700 "$keys" "$work/bin" "$work/home" "$work/remote-home"
ssh-keygen -q -t ed25519 -N '' -C tarn-test-host -f "$keys/host_key" &&
  ssh-keygen -q -t ed25519 -N '' -C tarn-test-user -f "$keys/user_key" || { echo "FAIL ssh-keygen"; exit 1; }
cp "$keys/user_key.pub" "$keys/authorized_keys"
user=$(id -un)
ln -s "$tarn" "$work/bin/tarn"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + RANDOM % 40000))
}

# start_sshd PORT: an sshd of the test's own in the foreground of a background job, logging to
# sshd.log; true once it listens. The keys live in /tmp, which anyone may write to, hence no
# StrictModes. A session's PATH holds the tarn under test and its HOME is a folder of the
# test's, so that GNU Parallel's files on the "remote" side do not land in the user's home.
# Several logins come at once: MaxStartups is raised above the ten sshd takes by default.
start_sshd() {
  cat >"$keys/sshd_config" <<EOF
ListenAddress 127.0.0.1:$1
HostKey "$keys/host_key"
AuthorizedKeysFile "$keys/authorized_keys"
AllowUsers $user
PidFile none
StrictModes no
UsePAM no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
PrintMotd no
MaxStartups 64
SetEnv "PATH=$work/bin:/usr/bin:/bin" "HOME=$work/remote-home"
LogLevel VERBOSE
EOF
  "$sshd" -t -f "$keys/sshd_config" 2>"$keys/sshd.log" || return 1
  "$sshd" -D -e -f "$keys/sshd_config" 2>"$keys/sshd.log" &
  sshd_pid=$!
  local i
  for i in $(seq 1 50); do
    if ! kill -0 "$sshd_pid" 2>/dev/null; then
      wait "$sshd_pid" 2>/dev/null
      sshd_pid=
      return 1
    fi
    grep -q '^Server listening on' "$keys/sshd.log" && return 0
    sleep 0.2
  done
  return 0
}
port=
for attempt in 1 2 3 4 5; do
  candidate=$(free_port)
  if start_sshd "$candidate"; then port=$candidate; break; fi
  # Another process took the port between free_port and sshd: another one.
  grep -q 'Address already in use' "$keys/sshd.log" || break
done
[ -n "$port" ] || skip "sshd cannot start here: $(tail -n 3 "$keys/sshd.log" | tr '\n' ' ')"

# The client's side: the throw-away key only, the host key known beforehand under both names
# (no question asked, none answered), nothing read from the user's ~/.ssh.
host_key=$(cut -d' ' -f1,2 "$keys/host_key.pub")
printf '[127.0.0.1]:%s %s\n[localhost]:%s %s\n' "$port" "$host_key" "$port" "$host_key" >"$keys/known_hosts"
cat >"$keys/config" <<EOF
Host *
  IdentityFile "$keys/user_key"
  IdentitiesOnly yes
  IdentityAgent none
  BatchMode yes
  UserKnownHostsFile "$keys/known_hosts"
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  CheckHostIP no
  AddressFamily inet
  ConnectTimeout 5
  ServerAliveInterval 5
  ServerAliveCountMax 3
  ControlMaster no
  LogLevel ERROR
EOF
machine_a="ssh -F $keys/config -p $port $user@127.0.0.1"
machine_b="ssh -F $keys/config -p $port localhost"
for machine in "$machine_a" "$machine_b"; do
  seen=$(timeout -k 5 20 $machine 'command -v tarn' 2>&1)
  if [ "$seen" != "$work/bin/tarn" ]; then
    # A user sshd lets no one log in as (a locked account, no shell) cannot be two machines.
    refusal=$(grep -m 1 'not allowed because' "$keys/sshd.log") && skip "sshd lets $user in nowhere: $refusal"
    echo "FAIL logging in with '$machine' to find the tarn under test: $seen"
    tail -n 5 "$keys/sshd.log"
    exit 1
  fi
done

# GNU Parallel takes default options from $PARALLEL: a job log, which says on which machine
# each batch ran and how it ended, is added that way so that the recipe stays as written.
# --wd . means the same folder on the other machine; the test's HOME is not above the archive,
# so that folder is the archive's own path.
text=$(replaced "$(recipe "$page" --sshlogin)" /shared/archive '"$RECIPE_ARCHIVE"' /shared/text '"$RECIPE_OUT"' \
         report.jsonl '"$RECIPE_REPORT"' 8/node1,8/node2 '"$RECIPE_LOGINS"') ||
  { echo "FAIL the recipe with --sshlogin as the page writes it"; exit 1; }
echo "recipe: $text"
echo "machines: $machine_a; $machine_b"
(unset PARALLEL_SSH
 export HOME=$work/home PARALLEL="--joblog $work/joblog" RECIPE_ARCHIVE=$work/archive RECIPE_OUT=$work/out-machines \
        RECIPE_REPORT=$work/machines.jsonl RECIPE_LOGINS="2/$machine_a,2/$machine_b"
 cd "$work" && timeout -k 5 180 bash -c "$text") 2>"$work/machines.errors"
status=$?
check_run "two machines" "$status" "$work/machines.jsonl" "$work/machines.errors" "$work/out-machines"
same_as_reference "two machines" "$work/machines.jsonl" "$work/out-machines" "$work/one.jsonl" "$work/out-one"

batches=$(((documents + 99) / 100))
jobs=$(tail -n +2 "$work/joblog")
echo "batches (machine, exit code):"
cut -f2,7 <<<"$jobs"
[ "$(grep -c . <<<"$jobs")" = "$batches" ] || fail "one job per batch of 100: $(grep -c . <<<"$jobs") of $batches"
[ "$(cut -f2 <<<"$jobs" | sort -u)" = "$(printf '%s\n' "$machine_a" "$machine_b" | sort)" ] ||
  fail "both machines ran batches: $(cut -f2 <<<"$jobs" | sort | uniq -c | tr '\n' ';')"
[ "$(cut -f7 <<<"$jobs" | grep -cvx 0)" = 1 ] && [ "$(cut -f7 <<<"$jobs" | grep -cx 1)" = 1 ] ||
  fail "the broken document's batch alone fails: exit codes $(cut -f7 <<<"$jobs" | tr '\n' ' ')"
grep -q "Accepted publickey for $user from 127.0.0.1" "$keys/sshd.log" || fail "the batches came in over ssh"

[ "$failures" = 0 ] && echo "all passed"
[ "$failures" = 0 ]
