#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_call (see the input layout there) into
fuzz/corpus/fuzz_call: well-formed responses of each operation, a response
split across reads, failures, and connection-level frames."""
import os
import struct

OPS = ["list_boreholes", "get_borehole_count", "list_boreholes_on_line_string", "get_borehole_metadata",
       "list_supported_languages", "list_boreholes_with_layers", "get_log_values_for_boreholes",
       "list_logs_for_boreholes"]
NAMES = {":status": 0, "content-type": 1, "grpc-status": 2, "grpc-message": 3, "grpc-encoding": 4}
END_STREAM, ACK = 0x1, 0x1


def setup(op, own_settings=False):
    return bytes([OPS.index(op) | (0x80 if own_settings else 0)])


def headers(fields, flags=0, stream=1, split=False):
    out = bytes([0x10 if split else 0, flags, stream, len(fields)])
    for name, value in fields:
        out += bytes([NAMES[name], len(value)]) + value
    return out


def message(body, flags=0, stream=1, compressed=0):
    return bytes([1, flags, stream, compressed]) + struct.pack(">H", len(body)) + body


def frame(kind, flags, stream, payload=b""):
    return bytes([2, kind, flags, stream]) + struct.pack(">H", len(payload)) + payload


def read(keep=0):
    return bytes([3, keep])


def field(number, payload):
    """A length-delimited protobuf field."""
    return bytes([number << 3 | 2, len(payload)]) + payload


OK_HEAD = headers([(":status", b"200"), ("content-type", b"application/grpc")])
OK_END = headers([("grpc-status", b"0")], flags=END_STREAM)

borehole_1 = field(1, b"B1") + b"\x19" + struct.pack("<d", 0.5) + field(6, b"EPSG:4326")
borehole_2 = field(1, b"B2") + field(6, b"EPSG:4326")
line_base = field(1, field(1, field(1, b"B1")))
line_inner = field(2, field(1, field(1, b"B1") + field(2, b"L1")))
with_layers = bytes.fromhex("12340a02423112024c3119000000000000003f6a030a016b720708011a030a016d8201120a016b120942070a0168120208051a020001")
metadata = bytes.fromhex("0a0142120b0a016b1206320408101020")
log_values = field(1, b"B1") + field(2, field(1, b"gr")) + bytes.fromhex("1a00221000000000000000000000000000000000")
log_info = bytes.fromhex("0a014212030a016e1a080a017012030a01642a016f")

SEEDS = {
    "boreholes": setup("list_boreholes") + OK_HEAD + message(borehole_1) + message(borehole_2) + OK_END + read(),
    "boreholes_split_reads": setup("list_boreholes") + OK_HEAD + message(borehole_1) + read(7) + message(borehole_2)
    + read(20) + headers([("grpc-status", b"0")], flags=END_STREAM, split=True) + read(),
    "count": setup("get_borehole_count") + OK_HEAD + message(b"\x08\x2a") + OK_END,
    "line_string_merge": setup("list_boreholes_on_line_string") + OK_HEAD + message(line_base) + message(line_inner)
    + OK_END,
    "metadata": setup("get_borehole_metadata") + OK_HEAD + message(metadata) + OK_END,
    "languages": setup("list_supported_languages") + OK_HEAD + message(field(1, b"de") + field(1, b"en")) + OK_END,
    "with_layers": setup("list_boreholes_with_layers") + OK_HEAD + message(field(1, field(1, b"B1")))
    + message(with_layers) + OK_END,
    "log_values": setup("get_log_values_for_boreholes") + OK_HEAD + message(log_values) + OK_END,
    "logs": setup("list_logs_for_boreholes") + OK_HEAD + message(log_info) + OK_END,
    "trailers_only_failure": setup("list_boreholes") + headers(
        [(":status", b"200"), ("content-type", b"application/grpc"), ("grpc-status", b"5"),
         ("grpc-message", b"no%20such%FF")], flags=END_STREAM),
    "unary_without_trailers": setup("get_borehole_count") + OK_HEAD + message(b"\x08\x01", flags=END_STREAM),
    "connection_frames": setup("list_boreholes", own_settings=True)
    + frame(4, 0, 0, struct.pack(">HI", 4, 65535) + struct.pack(">HI", 5, 16384)) + read()
    + frame(6, 0, 0, b"\0" * 8) + frame(8, 0, 0, struct.pack(">I", 1 << 20)) + OK_HEAD + message(borehole_1)
    + frame(3, 0, 1, struct.pack(">I", 8)) + frame(7, 0, 0, struct.pack(">II", 1, 0)) + read(),
}

directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fuzz_call")
os.makedirs(directory, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)
