#!/usr/bin/env python3
"""Counts the frames of a Modbus RTU poll in a pcapng file of varvik-sniff.

    frames_in_pcapng.py FILE.pcapng SENT.bin FRAMES_SENT

SENT.bin holds the frames as they were sent, back to back. The packets'
bytes (after their exported-PDU tags) must be those bytes, all and in order.
Each packet is then cut into frames by the joined-frame rule: back to back
frames of function 3, a request of 8 bytes or a reply of 5 + byte count,
each with its CRC valid. Packets in a row that are no such frames are
joined and cut the same way (a frame whose bytes came with a pause longer
than the frame gap inside is two packets). Prints the packets, the frames
found, those joined in a packet and those cut into pieces, and the packets
that are no frames at all.
"""
import struct
import sys


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def crc_ok(frame):
    return len(frame) >= 4 and crc16(frame[:-2]) == frame[-2] | (frame[-1] << 8)


def packets(path):
    """(payload, comment) of each enhanced packet block."""
    data = open(path, "rb").read()
    at = 0
    while at + 12 <= len(data):
        kind, length = struct.unpack_from("<II", data, at)
        if length < 12 or at + length > len(data):
            raise SystemExit("a block is cut short at %d" % at)
        if kind == 6:
            captured = struct.unpack_from("<I", data, at + 20)[0]
            body = data[at + 28:at + 28 + captured]
            options = at + 28 + (captured + 3) // 4 * 4
            comment = ""
            while options + 4 <= at + length - 4:
                code, size = struct.unpack_from("<HH", data, options)
                if code == 0:
                    break
                if code == 1:
                    comment = data[options + 4:options + 4 + size].decode("utf-8", "replace")
                options += 4 + (size + 3) // 4 * 4
            # The exported-PDU tags: type and length big-endian, values padded to 4.
            tag = 0
            while tag + 4 <= len(body):
                kind_tag, size = struct.unpack_from(">HH", body, tag)
                tag += 4 + (size + 3) // 4 * 4
                if kind_tag == 0:
                    break
            yield body[tag:], comment
        at += length


def split(payload):
    """The sizes of the frames the payload is, back to back; None when it is no such frames."""
    sizes, at = [], 0
    while at < len(payload):
        rest = payload[at:]
        if len(rest) >= 8 and rest[1] == 3 and crc_ok(rest[:8]):
            size = 8
        elif len(rest) >= 3 and rest[1] == 3 and len(rest) >= 5 + rest[2] and crc_ok(rest[:5 + rest[2]]):
            size = 5 + rest[2]
        else:
            return None
        sizes.append(size)
        at += size
    return sizes


def main():
    path, sent_path, frames_sent = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sent = open(sent_path, "rb").read()
    found = joined = marked_joined = count = 0
    split_frames = split_packets = broken = broken_bytes = 0
    stream = bytearray()
    pieces = []  # packets in a row that are no whole frames

    def end_pieces():
        # Packets in a row that are pieces of frames (cut where the bytes
        # came with a pause longer than the frame gap): their frames, joined.
        nonlocal found, split_frames, split_packets, broken, broken_bytes
        if not pieces:
            return
        sizes = split(b"".join(pieces))
        if sizes is None:
            broken += len(pieces)
            broken_bytes += sum(len(p) for p in pieces)
        else:
            found += len(sizes)
            split_frames += len(sizes)
            split_packets += len(pieces)
        pieces.clear()

    for payload, comment in packets(path):
        count += 1
        stream += payload
        marked_joined += "joined on arrival" in comment
        sizes = split(payload)
        if sizes is None:
            pieces.append(payload)
            continue
        end_pieces()
        found += len(sizes)
        joined += len(sizes) > 1
    end_pieces()
    same = bytes(stream) == sent
    first_difference = next((i for i, (a, b) in enumerate(zip(stream, sent)) if a != b),
                            min(len(stream), len(sent)))
    print("frames sent %d, bytes sent %d; bytes in file %d, %s" %
          (frames_sent, len(sent), len(stream),
           "every byte in order" if same else "DIFFERENT from byte %d" % first_difference))
    print("packets %d; frames found by their CRCs %d of %d sent:" % (count, found, frames_sent))
    print("  whole in one packet %d; packets holding several frames %d (varvik marked %d "
          "joined on arrival)" % (found - split_frames, joined, marked_joined))
    print("  frames cut into pieces by a pause longer than the frame gap %d (in %d packets)" %
          (split_frames, split_packets))
    print("  packets that are no frames, whole or in pieces %d (%d bytes)" % (broken, broken_bytes))
    return 0 if same and found == frames_sent and broken == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
