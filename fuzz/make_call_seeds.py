#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_call (see the input layout there) into
fuzz/corpus/fuzz_call: well-formed responses of each operation, responses
split across reads, failures (of the exports too), and connection-level
frames."""
import os
import struct

OPS = ["list_boreholes", "get_borehole_count", "list_boreholes_on_line_string", "get_borehole_metadata",
       "list_supported_languages", "list_boreholes_with_layers", "get_log_values_for_boreholes",
       "list_logs_for_boreholes", "export_las", "export_csv", "export_all"]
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
# Export chunks: data is member 3 of the LAS and all-data chunks, member 2 of the CSV chunk.
las_metadata = field(1, field(1, b"B1") + field(2, b"B1.las") + b"\x18\x01" + field(6, b"GR"))
las_missing = field(2, field(1, b"B2") + field(2, b"RES") + b"\x20\x01")
csv_metadata = field(1, field(1, b"B1") + field(2, b"B1.csv") + field(3, b""))
all_metadata = field(1, field(1, b"B1") + field(2, field(1, b"B1.las") + field(3, b"GR")) + field(3, b"B1.csv"))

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
    "export_las": setup("export_las") + OK_HEAD + message(las_metadata) + message(field(3, b"PK\x03\x04"))
    + message(las_missing) + message(b"") + message(field(3, b"")) + message(field(3, bytes(range(40)))) + OK_END,
    "export_csv_decoded_pieces": setup("export_csv") + OK_HEAD + message(csv_metadata)
    + message(field(2, b"xx") + field(2, b"ab")) + message(field(9, b"skipped") + field(2, b"cd")) + OK_END,
    "export_all_split_reads": setup("export_all") + OK_HEAD + message(all_metadata) + message(field(3, b"PK"))
    + read(4) + message(las_missing) + message(field(3, b"zip")) + read(9) + OK_END + read(),
    "export_las_failure_after_pieces": setup("export_las") + OK_HEAD + message(field(3, b"PK"))
    + headers([("grpc-status", b"13"), ("grpc-message", b"broken")], flags=END_STREAM),
    "export_csv_without_trailers": setup("export_csv") + OK_HEAD + message(field(2, b"PK"), flags=END_STREAM),
    "export_all_undecodable": setup("export_all") + OK_HEAD + message(field(3, b"PK")) + message(b"\x1a\x05ab")
    + OK_END,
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
