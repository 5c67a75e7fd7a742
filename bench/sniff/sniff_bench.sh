#!/usr/bin/env bash
# varvik-sniff on rs485bus: what it keeps, what it costs (figures in bench/README.md).
#
#   bench/sniff/sniff_bench.sh BUILD poll [SECONDS] [GAP_US]
#     the bus at 12,000,000 baud with --rx-buffer 65536; node 2 polls: a
#     Read Holding Registers request and its 125-register reply (8 and 255
#     bytes) in turn, each GAP_US (1850) after the echo of the one before
#     ended; varvik-sniff records node 1 with Modbus decoding. Checks that the
#     file holds every byte sent, in order, and counts its frames by their
#     CRCs (frames_in_pcapng.py: packets that hold frames joined on arrival
#     are cut by the joined-frame rule). Prints those, the bus's overrun for
#     node 1, CPU seconds per MiB and the peak resident memory.
#   bench/sniff/sniff_bench.sh BUILD rotate [MIB] [BAUD]
#     MIB (default 200) into node 1, at BAUD on the bus or unpaced, with
#     --rotate-mb 16 --keep 4;
#     prints the resident memory every 10 % of the way, the files left and
#     whether tshark reads each.
#
# BUILD is a release build folder. Every process it starts is ended by PID.
set -u
BUILD=$(cd "${1:?build folder}" && pwd); MODE=${2:?poll or rotate}; ARG=${3:-}
SNIFF=$BUILD/sniff/varvik-sniff; BUS=$BUILD/tools/rs485bus/rs485bus
W=$(mktemp -d /tmp/sniffbench.XXXXXX)
BUS_PID=""; SNIFF_PID=""
cleanup() {
  for p in $SNIFF_PID $BUS_PID; do kill -TERM "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$W"
}
trap cleanup EXIT

start_bus() {  # start_bus ARGS...: waits for "ready"
  mkfifo "$W/bus.out"
  "$BUS" --dir "$W" --nodes 1,2 "$@" > "$W/bus.out" 2>&1 &
  BUS_PID=$!
  exec 3< "$W/bus.out"
  while read -r -t 10 line <&3; do [ "$line" = ready ] && return 0; done
  echo "rs485bus did not start" >&2; exit 1
}
stop_bus() {  # prints the node-1 line of the bus's counts
  kill -TERM "$BUS_PID"; wait "$BUS_PID" 2>/dev/null; BUS_PID=""
  grep '^node 1 ' <&3
}
cpu_seconds() {  # of a live process: user + system
  awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"
}

case "$MODE" in
poll)
  SECONDS_RUN=${ARG:-60}; GAP_US=${4:-1850}
  start_bus --baud 12000000 --rx-buffer 65536
  "$SNIFF" --port "$W/ttyRS1" --baud 12000000 --protocol modbus-rtu -w "$W/poll.pcapng" &
  SNIFF_PID=$!
  sleep 1
  /usr/bin/python3 - "$W/ttyRS2" "$SECONDS_RUN" "$GAP_US" "$W/sent.bin" > "$W/sent" <<'PY'
import os, select, sys, time, tty
def crc(b):
    c = 0xFFFF
    for x in b:
        c ^= x
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return b + bytes([c & 0xFF, c >> 8])
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
request = crc(bytes([1, 3, 0, 0, 0, 125]))
reply = crc(bytes([1, 3, 250]) + bytes(range(250)))
gap = float(sys.argv[3]) / 1e6
end = time.monotonic() + float(sys.argv[2])
frames = 0
sent = bytearray()
# The bus echoes to the writer too: the next frame begins GAP_US after the
# echo of this one has ended, so every frame has at least that gap before it on the wire.
while time.monotonic() < end:
    for frame in (request, reply):
        os.write(fd, frame)
        frames += 1
        sent += frame
        heard = 0
        while heard < len(frame) and select.select([fd], [], [], 1.0)[0]:
            heard += len(os.read(fd, 65536))
        time.sleep(gap)
open(sys.argv[4], "wb").write(sent)
print(frames, len(sent))
PY
  sleep 1
  cpu=$(cpu_seconds "$SNIFF_PID")
  rss=$(awk '/VmHWM/ {print $2}' "/proc/$SNIFF_PID/status")
  kill -TERM "$SNIFF_PID"; wait "$SNIFF_PID"; SNIFF_PID=""
  read -r frames bytes < "$W/sent"
  counts=$(stop_bus)
  crcbad=$(tshark -r "$W/poll.pcapng" -Y 'frame.packet_flags_crc_error == 1' 2>/dev/null | wc -l)
  echo "seconds $SECONDS_RUN gap $GAP_US us; packets CRC-flagged by varvik $crcbad"
  /usr/bin/python3 "$(dirname "$0")/frames_in_pcapng.py" "$W/poll.pcapng" "$W/sent.bin" "$frames"
  echo "bus: $counts"
  awk -v c="$cpu" -v b="$bytes" -v r="$rss" \
    'BEGIN {printf "MiB %.2f CPU s %.3f CPU s/MiB %.3f peak RSS MiB %.1f\n", b/1048576, c, c/(b/1048576), r/1024}'
  ;;
rotate)
  MIB=${ARG:-200}
  if [ -n "${4:-}" ]; then start_bus --rx-buffer 65536 --baud "$4"; else start_bus --rx-buffer 65536; fi
  "$SNIFF" --port "$W/ttyRS1" --baud 12000000 -w "$W/ring.pcapng" --rotate-mb 16 --keep 4 &
  SNIFF_PID=$!
  sleep 1
  exec 4> "$W/ttyRS2"
  stty -F "$W/ttyRS2" raw
  # The writer's echo is read away by a reader of its own.
  cat "$W/ttyRS2" > /dev/null &
  DRAIN_PID=$!
  head -c 1048576 /dev/urandom > "$W/mib"
  for i in $(seq 1 "$MIB"); do
    cat "$W/mib" >&4
    if [ $((i % (MIB / 10))) -eq 0 ]; then
      echo "after $i MiB: RSS $(awk '/VmRSS/ {print $2}' "/proc/$SNIFF_PID/status") KiB"
    fi
  done
  exec 4>&-
  sleep 2
  kill -TERM "$SNIFF_PID"; wait "$SNIFF_PID"; SNIFF_PID=""
  kill -TERM "$DRAIN_PID"; wait "$DRAIN_PID" 2>/dev/null
  echo "bus: $(stop_bus)"
  for f in "$W"/ring-*.pcapng; do
    if tshark -r "$f" > /dev/null 2>&1; then ok=readable; else ok=UNREADABLE; fi
    echo "$(basename "$f") $(stat -c %s "$f") bytes $ok"
  done
  ;;
*) echo "poll or rotate" >&2; exit 2;;
esac
