#!/usr/bin/env bash
# Whether two builds of the board write the same bytes for the same input:
#
#   scripts/same-output.sh [--keep DIR] [--core N] OLD_BOARD_PROGRAM NEW_BOARD_PROGRAM
#
# Each program runs the door of its own build (module/velquin.so beside it).
# One board is made once (by the old program's init, users and msgbase
# post), with areas of every kind, messages to the caller and to others, and
# a reply packet; it is copied for each program and, at the same path and
# under the same fixed clock, gets the same four local calls of "Demo
# Caller" on node 1: D (pointers stored), U with the reply packet, U with it
# again, D. Then the packets (unpacked), the JAM files of every area,
# posted.dat, VELQUIN.DAT, users.dat, the packet map and VELQUIN.INI of the
# two are compared byte for byte: every file that differs is named with its
# first differing bytes in hex, and the exit status is 1. The other files the calls leave, the
# board's log and what the caller was shown are compared too and named when
# they differ, and files whose mode differs are counted, all without
# failing.
#
# The clock is libfaketime's, stopped at a fixed moment for each call
# (monotonic time and file stamps are left alone), so dates and times agree.
# --keep DIR keeps the boards in DIR (old/, new/); --core N runs the calls
# on that core.
set -euo pipefail

usage() {
  echo "usage: scripts/same-output.sh [--keep DIR] [--core N] OLD_BOARD_PROGRAM NEW_BOARD_PROGRAM" >&2
  exit 2
}

keep="" core=""
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep="${2:?}"; shift 2 ;;
    --core) core="${2:?}"; shift 2 ;;
    -h|--help) usage ;;
    --*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
old_program="$(realpath "$1")" new_program="$(realpath "$2")"
for program in "$old_program" "$new_program"; do
  [ -x "$program" ] || { echo "same-output: $program is no program" >&2; exit 2; }
  [ -f "$(dirname "$program")/module/velquin.so" ] ||
    { echo "same-output: no door beside $program (module/velquin.so)" >&2; exit 2; }
done
for tool in faketime python3 zip unzip cmp od; do
  command -v "$tool" >/dev/null || { echo "same-output: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  scratch="$(realpath "$keep")"
  rm -rf "${scratch:?}/board" "$scratch/fixture" "$scratch/old" "$scratch/new"
else
  scratch="$(mktemp -d /tmp/velquin-same-output.XXXXXX)"
  trap 'rm -rf "$scratch"' EXIT
fi
# Every call runs at this path, so that the paths a file may hold agree.
board="$scratch/board"

pin=()
[ -z "$core" ] || pin=(taskset -c "$core")

# A program under the fixed clock: the wall clock stopped at $1, monotonic
# time and the files' stamps real.
at() {
  local moment="$1"
  shift
  FAKETIME_DONT_FAKE_MONOTONIC=1 DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 TZ=UTC \
    "${pin[@]}" faketime -f "$moment" "$@"
}

# --- the board ---

make_board() {
  local program="$old_program"
  at "2026-11-30 08:00:00" "$program" init "$board" --name "Same Output Board" --sysop "Sam Sysop" >/dev/null
  cat > "$board/board.cfg" <<'EOF'
[board]
name = Same Output Board
sysop = Sam Sysop
sysop_level = 255
system = system/
module = module/
module_file = velquin.so
nodes = node%d/
display = system/
users = users.dat
log = board.log
address = 2:280/464
fidonet = yes
utf8 = no
minutes = 60
new_user_level = 10
new_user_areas = all
sysop_area = 1

[area 1]
name = General
tag = GENERAL

[area 2]
name = Private Mail
tag = PRIVMAIL
kind = 1

[area 3]
name = Fido Echo
tag = FIDOECHO
base = msgbase/fidoecho
network = yes

[area 4]
name = Netmail
tag = NETMAIL
base = msgbase/netmail
netmail = yes
kind = 1

[area 5]
name = Sysops only
tag = SYSOPS
level = 100

[area 6]
name = Public Only
tag = PUBLIC
kind = 2

[area 7]
name = Quiet
tag = QUIET
EOF
  cat > "$board/module/VELQUIN.INI" <<EOF
; The door's settings for the comparison of two builds.
Id=SAMEOUT
Serial=0
Archiver=ZIP
Intro=NO
End=NO
Where=Somewhere, Nowhere
Phone=+00 000 000 000
AllAreas=NO
NewFiles=YES
Bulletins=YES
ANSI=$board/screens/
Count=NO
Download=
UploadPath=$board/upload/
Cut=YES
QWKE=YES
EOF
  mkdir -p "$board/screens" "$board/upload"
  printf '\x1b[2J\x1b[1;37mWelcome to the Same Output Board\x1b[0m\r\n' > "$board/screens/INTRO.ANS"
  printf '\x1b[1;33mNews of the day: nothing new.\x1b[0m\r\n' > "$board/screens/NEWS.ANS"
  printf 'Goodbye, and thanks for calling.\r\n' > "$board/screens/GOODBYE.ANS"
  printf 'NEWFILE1.ZIP  A new file\r\nNEWFILE2.ZIP  Another\r\n' > "$board/screens/NEWFILES.DAT"
  printf 'Bulletin one: the board is open.\r\n' > "$board/screens/BLT-0.1"

  at "2026-11-30 08:01:00" "$program" users "$board/board.cfg" add "Demo Caller" --level 20 >/dev/null
  at "2026-11-30 08:02:00" "$program" users "$board/board.cfg" add "Other Caller" --level 20 >/dev/null

  # Messages: area, from, to, subject, private (p) or not, text (\n line
  # ends; \xe3 is the pi of CP437, which a packet must not take for a line
  # end).
  local minute=10
  post() {
    local area="$1" from="$2" to="$3" subject="$4" private="$5" text="$6"
    printf '%b' "$text" > "$scratch/text"
    local flag=()
    [ "$private" != p ] || flag=(--private)
    at "2026-12-01 09:$minute:00" "$program" msgbase "$board/board.cfg" post "$area" --from "$from" --to "$to" \
      --subject "$subject" "${flag[@]}" --file "$scratch/text" >/dev/null
    minute=$((minute + 1))
  }
  post 1 "Sam Sysop" "All" "Welcome to the board" - \
    'Welcome, all of you.\nRead the rules in the bulletins.\n'
  post 1 "Writer One" "Demo Caller" "A question for you" - \
    'Do you still have the manual\nof the old reader?\n\nWriter One\n'
  post 1 "Writer Two" "All" "Re: A subject that is longer than any header holds" - \
    'The subject is long,\nand so is this line, which goes on for quite a while before it ends at last here.\n'
  post 1 "Writer One" "Other Caller" "Just between us" p \
    'Not for the caller of this comparison.\n'
  post 1 "Writer Three" "Demo Caller" "Private note" p \
    'Only for you: the circle is 2\xe3r long.\n'
  post 1 "Bartholomew Longname-Smithson" "Demo Caller" "From a long name" - \
    'My name does not fit a header.\n'
  post 2 "Sam Sysop" "Demo Caller" "Your account" p \
    'Your account is open.\n'
  post 2 "Sam Sysop" "Other Caller" "Their account" p \
    'Not yours.\n'
  post 3 "Far Writer" "All" "Echo hello" - \
    'Hello from far away.\n\n--- FarTosser 1.0\n * Origin: Far Away BBS (1:2/3)\n'
  post 3 "Near Writer" "All" "Echo second" - \
    'A plain text; the board adds its tear and origin lines.\n'
  post 3 "Far Writer" "Demo Caller" "Echo to you" - \
    'This one is for you.\n'
  post 4 "Sam Sysop" "Demo Caller" "Netmail" p \
    'Netmail never goes into packets.\n'
  post 5 "Sam Sysop" "All" "Sysops only" - \
    'The caller may not read this.\n'
  post 6 "Writer Two" "All" "Public notice" - \
    'Everybody may read this.\n'
  rm -f "$scratch/text"
  make_reply_packet
}

# The caller's reply packet SAME1.REP: SAME1.MSG (block 0 names the
# packet the replies answer) and TODOOR.EXT. The packet's message numbers
# (the references) follow its order: GENERAL 1 to 5 (the private message to
# the other caller is left out), PRIVMAIL 6, FIDOECHO 7 to 9, PUBLIC 10.
make_reply_packet() {
  python3 - "$board/upload-later" <<'PY'
import os, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
E3 = "\xe3"

def field(text, size):
    return text.ljust(size)[:size]

def reply(conference, to, subject, lines, reference="", status=" ", last_line_end=True, pad="\0"):
    text = E3.join(lines) + (E3 if last_line_end else "")
    blocks = (len(text) + 127) // 128
    text = text.ljust(blocks * 128, pad)
    header = (status + field(str(conference), 7) + "12-20-26" + "11:45" + field(to, 25) +
              field("DEMO CALLER", 25) + field(subject, 25) + " " * 12 + field(reference, 8) +
              field("%d" % (blocks + 1), 6) + "\xe1" + chr(conference & 0xFF) + chr(conference >> 8) +
              "\0\0" + " ")
    assert len(header) == 128
    return header + text

tagline = ["", "--- Reader 2.0", " * Origin: the reader's own tagline"]
replies = [
    # a reply to message 1 of the packet, its tagline cut
    reply(1, "ALL", "Re: Welcome to the board", ["Thanks for the welcome.", "Glad to be here."] + tagline, "1"),
    # private (status *), to a name in capitals, answering message 2
    reply(1, "WRITER ONE", "Re: A question for you", ["Yes, I still have it.", "I can send a copy."] + tagline,
          "2", status="*"),
    # a name typed in mixed case: posted as typed
    reply(1, "DeWitt McDonald", "Your name", ["Is it DeWitt or Dewitt?"]),
    # to the sysop by the word Sysop
    reply(1, "Sysop", "A word with the sysop", ["May I have a higher level?"]),
    # typed in small letters: posted as typed; answers message 3
    reply(1, "writer two", "Re: A subject that is lon", ["Long subjects are fine."] + tagline, "3"),
    # the same text as the first once cut (another tagline): a duplicate
    reply(1, "ALL", "Re: Welcome again", ["Thanks for the welcome.", "Glad to be here.", "",
                                          "--- Another Reader", " * Origin: somewhere else"]),
    # only a tagline: nothing left once cut
    reply(1, "ALL", "Empty", ["--- Reader 2.0"]),
    # an area of private mail only, answering message 6 there
    reply(2, "SAM SYSOP", "Re: Your account", ["Thank you, sysop."], "6"),
    # echomail: the board adds its tear and origin lines; answers message 7
    reply(3, "FAR WRITER", "Re: Echo hello", ["Hello back from here."] + tagline, "7"),
    # QWKE field lines: a name and a subject longer than the header holds;
    # its reference names a message of another area (no link)
    reply(3, "BARTHOLOMEW LONGNAME-SMIT", "A subject that is longer",
          ["To: Bartholomew Longname-Smithson", "Subject: A subject that is longer than any header can hold",
           "", "Your name is long, and so is my subject."], "5"),
    # netmail, an area that is not there, an area the caller may not read
    reply(4, "SAM SYSOP", "Netmail reply", ["Not posted: a netmail area."]),
    reply(77, "ALL", "Nowhere", ["Not posted: no such area."]),
    reply(5, "ALL", "Sysops", ["Not posted: no access."]),
    # an area of public messages only (status * is not heeded), answering a
    # message of another area (no link); its last line without a line end,
    # the block filled with blanks
    reply(6, "ALL", "Re: Public notice", ["Read and understood.", "No line end here"], "1", status="*",
          last_line_end=False, pad=" "),
    # a control message: drop PUBLIC from the caller's selection
    reply(6, "TARNIXQWK", "DROP", [""]),
]
with open(os.path.join(out, "SAME1.MSG"), "wb") as f:
    f.write(field("SAME1", 128).encode("latin-1"))
    for r in replies:
        f.write(r.encode("latin-1"))
with open(os.path.join(out, "TODOOR.EXT"), "wb") as f:
    f.write(b"AREA 3 a\r\nAREA 5 a\r\n")
PY
  (cd "$board/upload-later" && zip -q -X SAME1.REP SAME1.MSG TODOOR.EXT && rm SAME1.MSG TODOOR.EXT)
}

# --- the calls ---

# One local call of Demo Caller on node 1: the steps are pairs of a text to
# wait for and the keys to press then (none: go on to the next text);
# "@COPY" in place of keys copies the reply packet into the upload
# directory and presses Enter.
read -r -d '' call_driver <<'PY' || true
import os, select, shutil, subprocess, sys, time
program, config, transcript, packet = sys.argv[1:5]
steps = sys.argv[5:]
call = subprocess.Popen([program, "call", config, "--local", "--plain", "--user", "Demo Caller", "--node", "1"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
seen = b""
log = open(transcript, "ab")

def fail(why):
    log.write(seen)
    call.kill()
    sys.exit("same-output: %s (the call's screen is in %s)" % (why, transcript))

def wait_for(text):
    global seen
    deadline = time.monotonic() + 30
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([call.stdout], [], [], left)[0]:
            fail("no %r within 30 s" % text.decode())
        chunk = os.read(call.stdout.fileno(), 65536)
        if not chunk:
            fail("the call ended before %r" % text.decode())
        seen += chunk
    end = seen.index(text) + len(text)
    log.write(seen[:end])
    seen = seen[end:]

for i in range(0, len(steps), 2):
    wait_for(steps[i].encode())
    keys = steps[i + 1]
    if keys == "@COPY":
        shutil.copy(packet, os.path.join(os.path.dirname(config), "upload", os.path.basename(packet)))
        keys = "\r"
    call.stdin.write(keys.encode())
    call.stdin.flush()
rest = call.stdout.read()
log.write(seen + rest)
call.stdin.close()
status = call.wait()
if status != 0:
    sys.exit("same-output: the call ended with status %d (the call's screen is in %s)" % (status, transcript))
PY

# The four calls, in the board at $board, with the program given; each D's
# packet is kept as packets/N.QWK.
run_calls() {
  local program="$1" result="$2"
  local config="$board/board.cfg" screen="$result.screen"
  : > "$screen"
  drive() { at "$1" python3 -c "$call_driver" "$program" "$config" "$screen" "$board/upload-later/SAME1.REP" \
              "${@:2}"; }
  mkdir -p "$board/packets"
  drive "2026-12-20 12:00:00" "make your choice" "D" "Modify LastReadPointers" "Y" "make your choice" "-"
  mv "$board/node1/SAME1.QWK" "$board/packets/1.QWK"
  drive "2026-12-20 12:10:00" "make your choice" "U" "Shell and copy" "" "to continue" "@COPY" "Unarchiving" "" \
    "to continue" $'\r' "make your choice" "-"
  drive "2026-12-20 12:20:00" "make your choice" "U" "Shell and copy" "" "to continue" "@COPY" "Unarchiving" "" \
    "to continue" $'\r' "make your choice" "-"
  drive "2026-12-20 12:30:00" "make your choice" "D" "Modify LastReadPointers" "Y" "make your choice" "-"
  mv "$board/node1/SAME2.QWK" "$board/packets/2.QWK"
  for packet in 1 2; do
    mkdir "$board/packets/$packet"
    unzip -qq "$board/packets/$packet.QWK" -d "$board/packets/$packet"
    rm "$board/packets/$packet.QWK"
  done
}

make_board
mv "$board" "$scratch/fixture"
for side in old new; do
  program="${side}_program"
  program="${!program}"
  cp -a "$scratch/fixture" "$board"
  cp "$(dirname "$program")/module/velquin.so" "$board/module/velquin.so"
  run_calls "$program" "$scratch/$side"
  rm "$board/module/velquin.so"
  mv "$board" "$scratch/$side"
done

# --- the comparison ---

# The first differing bytes of two files, 16 a line from the line that
# holds the first difference, each line of the old file above the new one's.
show_difference() {
  local old="$1" new="$2" first
  first="$(cmp "$old" "$new" 2>&1 | sed -n 's/.*differ: byte \([0-9]*\),.*/\1/p; s/.*EOF on .* after byte \([0-9]*\).*/\1/p' | head -1 || true)"
  first=$(( ${first:-1} > 0 ? ${first:-1} - 1 : 0 ))
  local start=$(( first / 16 * 16 ))
  local differing
  differing="$( (cmp -l "$old" "$new" 2>/dev/null || true) | wc -l)"
  echo "  old $(stat -c %s "$old") bytes, new $(stat -c %s "$new") bytes; $differing bytes differ over the common length, the first at offset $first"
  paste -d '\n' <(od -A x -t x1z -v -j "$start" -N 64 "$old" | sed '$d; s/^/  old /') \
                <(od -A x -t x1z -v -j "$start" -N 64 "$new" | sed '$d; s/^/  new /')
}

differences=0 noted=0
declare -A mode_changes=()
# Names a file that differs: counted when it is judged, noted otherwise.
differs() {
  local judged="$1" what="$2"
  if [ "$judged" = yes ]; then
    echo "DIFFERS $what"; differences=$((differences + 1))
  else
    echo "note: $what"; noted=$((noted + 1))
  fi
}

compare() {
  local file="$1" judged="$2" old="$scratch/old/$1" new="$scratch/new/$1"
  if [ ! -e "$old" ] || [ ! -e "$new" ]; then
    local where="old"
    [ -e "$old" ] || where="new"
    differs "$judged" "$file: only the $where board has it"
    return
  fi
  local modes
  modes="$(stat -c %a "$old") -> $(stat -c %a "$new")"
  [ "${modes% ->*}" = "${modes#*-> }" ] || mode_changes[$modes]+=" $file"
  cmp -s "$old" "$new" && return
  differs "$judged" "$file"
  show_difference "$old" "$new"
}

# The files judged: every file of the packets, the JAM files, posted.dat,
# the activity log and the users file, and the two the door keeps for the
# caller's next upload and packet (the packet map, VELQUIN.INI with its
# Serial). The rest are compared and noted only: other files may come or go
# between builds.
judged_file() {
  case "$1" in
    packets/*|msgbase/*.jhr|msgbase/*.jdt|msgbase/*.jdx|msgbase/*.jlr|posted.dat|users.dat) return 0 ;;
    module/VELQUIN.DAT|module/VELQUIN.INI|module/PKT*.MAP) return 0 ;;
    *) return 1 ;;
  esac
}

mapfile -t files < <( (cd "$scratch/old" && find . -type f; cd "$scratch/new" && find . -type f) |
                      sed 's|^\./||' | grep -v '^board\.log$' | sort -u)
judged=0
for file in "${files[@]}"; do
  if judged_file "$file"; then
    judged=$((judged + 1))
    compare "$file" yes
  else
    compare "$file" no
  fi
done
for file in packets/1/MESSAGES.DAT packets/2/MESSAGES.DAT posted.dat module/VELQUIN.DAT users.dat \
            module/VELQUIN.INI module/PKT00002.MAP; do
  [ -e "$scratch/old/$file" ] || [ -e "$scratch/new/$file" ] || differs yes "$file: neither board has it"
done

# Texts: the board's log (the unpacking directory's random name masked)
# and what the caller was shown, line by line.
text_difference() {
  local what="$1" old="$2" new="$3" lines
  lines="$(diff <(sed 's/\.unpack-[A-Za-z0-9]*/.unpack-*/; s/\r$//' "$old") \
                <(sed 's/\.unpack-[A-Za-z0-9]*/.unpack-*/; s/\r$//' "$new") || true)"
  [ -z "$lines" ] && return
  differs no "$what (diff, old <, new >):"
  printf '%s\n' "$lines" | head -20 | sed 's/^/  /'
}
text_difference "board.log differs" "$scratch/old/board.log" "$scratch/new/board.log"
text_difference "the calls' screens differ" "$scratch/old.screen" "$scratch/new.screen"
for modes in "${!mode_changes[@]}"; do
  read -r -a changed <<< "${mode_changes[$modes]}"
  echo "note: mode $modes: ${#changed[@]} file(s) (${changed[*]:0:3}${changed[3]:+ ...})"
done

echo "same-output: $judged files judged, $differences differ; $noted other files or texts differ or stand on one side only"
[ -z "$keep" ] || echo "same-output: the boards are in $scratch/old and $scratch/new, the calls' screens in $scratch/old.screen and $scratch/new.screen"
[ "$differences" -eq 0 ]
