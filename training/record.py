#!/usr/bin/python3
"""Weight records of norra's seven acceptance networks, and their golden vectors.

A record is the byte block that norra embeds for one model and decodes with
load_model_record (norra/nn/record_reader.cpp). This module is the one writer of
that layout on the training side; norra/nn/record_writer.cpp is its C++ twin.

Public API
----------
MODEL_NAMES : tuple[str, ...]
    The seven model names, in the order of norra's model table.
CHECK_B4 : dict[str, numpy.float32]
    The output bias every shipped record of a model carries.
SHAPES : tuple[tuple[str, tuple[int, ...]], ...]
    The eight parameters in stored order: ("W1", (9, 81)), ("b1", (81,)),
    ("W2", (81, 81)), ("b2", (81,)), ("W3", (81, 9)), ("b3", (9,)),
    ("W4", (9, 1)), ("b4", (1,)). W is (inputs, outputs), row-major.
encode_record(model_name, arrays, check_b4=True) -> bytes
    The record bytes for `arrays`, a dict from the names of SHAPES to arrays of
    exactly those shapes (converted to float32; every value must be finite).
    With check_b4 the b4 value must equal CHECK_B4[model_name] exactly.
write_record(path, model_name, arrays, check_b4=True) -> None
    encode_record written to `path` (normally out/model/<name>/record.bin).
read_record(path_or_bytes) -> dict[str, numpy.ndarray]
    Decodes a record back into the eight float32 arrays (for checks).
identifier(model_name, position) -> str
    The 13-character identifier of parameter `position` (0..7) of a model.
forward(arrays, features) -> (z, p)
    float32 evaluation in norra's exact operation order; `features` is an
    (N, 9) array, z and p are float32 arrays of length N. exp and log are the
    C library's expf/logf (as in norra) when libm loads, else numpy's.
write_golden(model_dir, features, record_path=None) -> str
    Evaluates the record in model_dir (record.bin) on `features` and writes
    model_dir/golden.tsv: columns f0..f8, z, p, answer ("YES" iff p > 0.5).
    Floats are the shortest text that reads back as the same float32.
    Returns the path written.
write_card(model_dir, model_name, origin) -> None
    Writes model_dir/MODEL.md; `origin` is one sentence on where the
    weights come from (training data, seed, validation figures).
write_placeholders(out_dir) -> None
    Seven deterministic pseudo-random records plus their golden vectors and
    model cards, so the program builds and runs before training delivers.

Command line: record.py --placeholder [--out DIR]   (DIR defaults to out/model)
              record.py --golden MODEL_DIR           (golden.tsv for one record)
"""

import argparse
import hashlib
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core  # noqa: E402

MODEL_NAMES = tuple(core.MODEL_NAMES[p] for p in core.PROBLEMS)

CHECK_B4 = {core.MODEL_NAMES[p]: np.float32(core.OUTPUT_BIAS[p]) for p in core.PROBLEMS}

SHAPES = (
    ("W1", (9, 81)), ("b1", (81,)),
    ("W2", (81, 81)), ("b2", (81,)),
    ("W3", (81, 9)), ("b3", (9,)),
    ("W4", (9, 1)), ("b4", (1,)),
)

RECORD_SIZE = core.RECORD_SIZE

# The five metadata texts. Nothing reads them for meaning; their byte lengths
# (3, 3, 92, 6, 21) fix the offsets of everything after them.
_FORMAT_NAME = ("norra weight record: metadata texts, then four layers of "
                "id + f32 tensor + dims + type code")
META_TEXTS = (
    "f32",
    "i64",
    _FORMAT_NAME.ljust(92, "."),
    "v0.1.0",
    "full-single-precision",
)
assert [len(t.encode()) for t in META_TEXTS] == [3, 3, 92, 6, 21]

_B32HEX = "0123456789abcdefghijklmnopqrstuv"
_ELEMENT_F32 = 1


def _varint(value):
    """Shortest varint form: 0..250 one byte, then 251/252/253 + LE u16/u32/u64."""
    if value < 0:
        raise ValueError("varint of a negative number")
    if value <= 250:
        return bytes([value])
    if value <= 0xFFFF:
        return bytes([251]) + struct.pack("<H", value)
    if value <= 0xFFFFFFFF:
        return bytes([252]) + struct.pack("<I", value)
    if value <= 0xFFFFFFFFFFFFFFFF:
        return bytes([253]) + struct.pack("<Q", value)
    raise ValueError("varint above 64 bits")


def _text(s):
    raw = s.encode("utf-8")
    return _varint(len(raw)) + raw


def encode_id(number):
    """Base32hex (lower case, no fill) of a 64-bit number, most significant bits
    first; the 65th bit is the zero pad, so the last character is even."""
    if not 0 <= number < 1 << 64:
        raise ValueError("identifier number outside 64 bits")
    bits = number << 1
    return "".join(_B32HEX[(bits >> (5 * (12 - k))) & 31] for k in range(13))


def decode_id(text):
    if len(text) != 13 or any(c not in _B32HEX for c in text):
        raise ValueError("not a 13-character base32hex identifier: %r" % text)
    bits = 0
    for c in text:
        bits = bits << 5 | _B32HEX.index(c)
    if bits & 1:
        raise ValueError("identifier with a non-zero pad bit: %r" % text)
    return bits >> 1


def identifier(model_name, position):
    """Deterministic per model and parameter position: the first 8 bytes of
    SHA-256 over "<model>/<position>". 56 such numbers collide with
    probability ~1e-16; write_placeholders and the C++ test both check."""
    digest = hashlib.sha256(("%s/%d" % (model_name, position)).encode()).digest()
    return encode_id(int.from_bytes(digest[:8], "big"))


def _checked_arrays(model_name, arrays, check_b4):
    if model_name not in CHECK_B4:
        raise ValueError("unknown model name %r" % model_name)
    out = {}
    for name, shape in SHAPES:
        if name not in arrays:
            raise ValueError("%s: missing parameter %s" % (model_name, name))
        a = np.asarray(arrays[name], dtype=np.float32)
        if a.shape != shape:
            raise ValueError("%s: %s has shape %s, expected %s" % (model_name, name, a.shape, shape))
        if not np.all(np.isfinite(a)):
            raise ValueError("%s: %s holds a value that is not finite" % (model_name, name))
        out[name] = a
    if check_b4 and out["b4"][0].tobytes() != CHECK_B4[model_name].tobytes():
        raise ValueError("%s: b4 is %s, but shipped records carry %s" %
                         (model_name, shortest(out["b4"][0]), shortest(CHECK_B4[model_name])))
    return out


def encode_record(model_name, arrays, check_b4=True):
    arrays = _checked_arrays(model_name, arrays, check_b4)
    out = bytearray()
    for t in META_TEXTS:
        out += _text(t)
    for position, (name, shape) in enumerate(SHAPES):
        if position % 2 == 1:
            out.append(1)  # the bias is present
        data = arrays[name].astype("<f4").tobytes(order="C")
        out += _text(identifier(model_name, position))
        out += _varint(len(data)) + data
        out += _varint(len(shape)) + b"".join(_varint(d) for d in shape)
        out += _varint(_ELEMENT_F32)
    if len(out) != RECORD_SIZE:
        raise AssertionError("record of %d bytes, expected %d" % (len(out), RECORD_SIZE))
    return bytes(out)


def write_record(path, model_name, arrays, check_b4=True):
    data = encode_record(model_name, arrays, check_b4)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)  # never leave a half-written record behind


class _Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("record ends inside a field at offset %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def varint(self):
        m = self.take(1)[0]
        if m <= 250:
            return m
        if m >= 254:
            raise ValueError("rejected varint marker %d at offset %d" % (m, self.pos - 1))
        fmt = {251: "<H", 252: "<I", 253: "<Q"}[m]
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def text(self):
        return self.take(self.varint()).decode("utf-8")


def read_record(path_or_bytes):
    if isinstance(path_or_bytes, (bytes, bytearray)):
        data = bytes(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    r = _Reader(data)
    for _ in META_TEXTS:
        r.text()
    arrays = {}
    for position, (name, shape) in enumerate(SHAPES):
        if position % 2 == 1 and r.take(1)[0] != 1:
            raise ValueError("%s: bias not present" % name)
        decode_id(r.text())
        raw = r.take(r.varint())
        dims = tuple(r.varint() for _ in range(r.varint()))
        if r.varint() != _ELEMENT_F32 or dims != shape or len(raw) != 4 * math.prod(shape):
            raise ValueError("%s: unexpected element type or shape %s" % (name, dims))
        arrays[name] = np.frombuffer(raw, dtype="<f4").astype(np.float32).reshape(shape)
    if r.pos != len(data):
        raise ValueError("%d bytes follow the record" % (len(data) - r.pos))
    return arrays


def forward(arrays, features):
    """(z, p) of the record's arrays on (N, 9) features, by core.forward_f32."""
    z, p, _ = core.forward_f32([arrays[k] for k, _ in SHAPES], features)
    return z, p


def shortest(value):
    """Shortest decimal text that reads back as the same float32."""
    v = np.float32(value)
    return np.format_float_positional(v, unique=True, trim="-") if math.isfinite(v) else repr(float(v))


def write_golden(model_dir, features, record_path=None):
    arrays = read_record(record_path or os.path.join(model_dir, "record.bin"))
    x = np.asarray(features, dtype=np.float32).reshape(-1, 9)
    z, p = forward(arrays, x)
    lines = ["\t".join(["f%d" % k for k in range(9)] + ["z", "p", "answer"])]
    for row, zi, pi in zip(x, z, p):
        cells = [shortest(v) for v in row] + [shortest(zi), shortest(pi), "YES" if pi > 0.5 else "NO"]
        lines.append("\t".join(cells))
    path = os.path.join(model_dir, "golden.tsv")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def golden_features(seed, count=200):
    """Feature vectors shaped like norra's: index 0 the constant 0.5, scores and
    degree ratios in [0, 1], index 8 0.5 or 0; a few rows outside that range
    probe the network where training never looked."""
    rng = np.random.default_rng(seed)
    x = rng.random((count, 9), dtype=np.float32)
    x[:, 0] = 0.5
    x[:, 8] = np.where(rng.random(count) < 0.9, 0.5, 0.0)
    x[: count // 10, 1:8] *= np.float32(8.0)
    x[count // 10, :] = 0.0
    return x.astype(np.float32)


def _seed(model_name, salt):
    return int.from_bytes(hashlib.sha256(("%s#%s" % (model_name, salt)).encode()).digest()[:8], "big")


def placeholder_arrays(model_name):
    rng = np.random.default_rng(_seed(model_name, "placeholder"))
    arrays = {}
    for name, shape in SHAPES:
        fan_in = shape[0] if len(shape) == 2 else 81
        arrays[name] = (rng.standard_normal(shape) * math.sqrt(2.0 / fan_in)).astype(np.float32)
    arrays["b4"] = np.array([CHECK_B4[model_name]], dtype=np.float32)
    return arrays


_CARD = """# {name}

Acceptance classifier of norra for {problem}: a 9-81-81-9-1 dense network
(leaky rectifier after the first three layers, logistic output, answer YES
when p > 0.5) over the nine query features of norra's feature builder.

- record.bin: the weight record norra embeds at build time (33092 bytes).
- golden.tsv: feature rows with the z, p and answer computed from record.bin
  in float32 by training/record.py; tests/nn checks norra against it.
- Weights: {origin}
- Output bias b4: {b4}
"""


def write_card(model_dir, model_name, origin):
    problem = model_name.split("_")[1] + "-" + model_name.split("_")[2]
    with open(os.path.join(model_dir, "MODEL.md"), "w") as f:
        f.write(_CARD.format(name=model_name, problem=problem, origin=origin,
                             b4=shortest(CHECK_B4[model_name])))


def write_placeholders(out_dir):
    ids = set()
    for name in MODEL_NAMES:
        model_dir = os.path.join(out_dir, name)
        write_record(os.path.join(model_dir, "record.bin"), name, placeholder_arrays(name))
        write_golden(model_dir, golden_features(_seed(name, "golden")))
        write_card(model_dir, name, "deterministic pseudo-random placeholder "
                   "(He-scaled normal, seeded by the model name), not trained")
        ids.update(identifier(name, k) for k in range(8))
    if len(ids) != 8 * len(MODEL_NAMES):
        raise AssertionError("identifiers collide")


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--placeholder", action="store_true", help="write the seven placeholder records")
    ap.add_argument("--out", default=os.path.join(root, "out", "model"), help="model folder root")
    ap.add_argument("--golden", metavar="MODEL_DIR", help="rewrite golden.tsv of one model folder")
    args = ap.parse_args(argv)
    if args.placeholder:
        write_placeholders(args.out)
    elif args.golden:
        name = os.path.basename(os.path.normpath(args.golden))
        write_golden(args.golden, golden_features(_seed(name, "golden")))
    else:
        ap.error("nothing to do: give --placeholder or --golden")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
