"""What the training and evaluation sides share: the model table, the i23
reader, the grounded labelling and the float32 forward pass.

- The seven problems, their model names, the record size and the frozen
  output bias b4 come from out/model/models.tsv, the one table CMake and
  norra read as well.
- read_i23 is the one i23 reader of the Python side (oracle, corpus
  folders, evaluator).
- grounded_labels is the one grounded labelling (features, oracle checks,
  evaluator), linear in arguments plus attacks.
- forward_f32 is the one float32 evaluation of a network in norra's order
  (training figures, golden vectors, the final check against the binary).
"""
import ctypes
import ctypes.util
import os
import re

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELS_TSV = os.path.join(ROOT, "out", "model", "models.tsv")


class ModelTableError(Exception):
    """out/model/models.tsv is missing or malformed; the text names file and line."""


def read_model_table(path=MODELS_TSV):
    """Rows (problem, model, record_bytes, b4 text) in the table's order."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise ModelTableError(f"{path}: cannot read: {e.strerror}") from None
    rows, header = [], None
    for no, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            if cells != ["problem", "model", "record_bytes", "b4"]:
                raise ModelTableError(f"{path}:{no}: expected the header "
                                      f"'problem model record_bytes b4' (tab-separated)")
            header = cells
            continue
        if len(cells) != 4 or not cells[2].isdigit():
            raise ModelTableError(f"{path}:{no}: expected problem, model, record_bytes, b4")
        try:
            np.float32(cells[3])
        except ValueError:
            raise ModelTableError(f"{path}:{no}: b4 {cells[3]!r} is not a number") from None
        rows.append((cells[0], cells[1], int(cells[2]), cells[3]))
    if not rows:
        raise ModelTableError(f"{path}: no model rows")
    if len({r[2] for r in rows}) != 1:
        raise ModelTableError(f"{path}: the models disagree on the record size")
    return rows


_TABLE = read_model_table()
PROBLEMS = tuple(r[0] for r in _TABLE)              # norra's order
MODEL_NAMES = {r[0]: r[1] for r in _TABLE}          # problem -> model name
OUTPUT_BIAS = {r[0]: r[3] for r in _TABLE}          # problem -> frozen b4, decimal text
RECORD_SIZE = _TABLE[0][2]                          # bytes of every record


# --------------------------------------------------------------------------
# i23.

class I23Error(Exception):
    """A file outside the i23 grammar; the text names the file and line."""


# Bytes an i23 line may hold outside comments: blanks and printable ASCII.
_I23_BAD = re.compile(rb"[^\t\x20-\x7e]")
_I23_BLANKS = re.compile(rb"[ \t]+")
I23_MAX_ARGUMENTS = 2147483647


def _numeral(word):
    """Value of a digits-only word; above 2**63 it is only "too large", which
    also keeps int() clear of its limit on very long digit strings."""
    digits = word.lstrip(b"0")
    return int(digits or b"0") if len(digits) <= 19 else 1 << 63


def read_i23(path):
    """Reads an i23 file: returns (n, list of 1-based (a, b) in file order).

    The grammar of the C++ reader (core/i23_reader.cpp), which the README
    states: a line ends at LF, one CR before it (or before the end of the
    file) is dropped; blanks are space and tab only. Empty and blank lines
    and lines whose first token starts with '#' are skipped anywhere (before
    the header too); the first other line is 'p af N' with N a decimal
    numeral of at most 2147483647; every later one is an attack 'a b' with
    1 <= a, b <= N. Any other byte outside comments (a lone CR, a vertical
    tab, NUL, non-ASCII) is a fault. A fault raises I23Error with the file
    and line: a misread framework would skew every answer silently.
    Repeated attacks are kept (they count in degrees and sums).
    """
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise I23Error(f"{path}: cannot read: {e.strerror}") from None
    # One scan of the whole file; only a file with a byte outside blanks,
    # printable ASCII and line ends pays for the per-line test.
    suspect = _I23_BAD.search(data.removesuffix(b"\r").replace(b"\r\n", b"")
                              .replace(b"\n", b"")) is not None
    n = None
    attacks = []
    for no, raw in enumerate(data.split(b"\n"), 1):
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        if suspect:
            words = [w for w in _I23_BLANKS.split(raw) if w]
            if not words or words[0].startswith(b"#"):
                continue
            bad = _I23_BAD.search(raw)
            if bad is not None:
                raise I23Error(f"{path}:{no}: unexpected byte 0x{raw[bad.start()]:02X}")
        else:
            words = raw.split()  # only blanks can be in it: the same split
            if not words or words[0].startswith(b"#"):
                continue
        if n is None:
            if len(words) != 3 or words[0] != b"p" or words[1] != b"af" or not words[2].isdigit():
                raise I23Error(f"{path}:{no}: expected the header 'p af N'")
            n = _numeral(words[2])
            if n > I23_MAX_ARGUMENTS:
                raise I23Error(f"{path}:{no}: argument count too large "
                               f"(at most {I23_MAX_ARGUMENTS} arguments)")
            continue
        if len(words) != 2 or not words[0].isdigit() or not words[1].isdigit():
            raise I23Error(f"{path}:{no}: expected an attack line 'a b'")
        a, b = _numeral(words[0]), _numeral(words[1])
        if not (1 <= a <= n and 1 <= b <= n):
            raise I23Error(f"{path}:{no}: argument out of range 1..{n}")
        attacks.append((a, b))
    if n is None:
        raise I23Error(f"{path}: no 'p af N' header")
    return n, attacks


# --------------------------------------------------------------------------
# Grounded labelling.

IN, OUT, UNDEC = 1, -1, 0


def attack_lists(n, attacks):
    """(attacks_of, attackers_of): per 0-based argument, targets and attackers in file order."""
    att = [[] for _ in range(n)]
    atk = [[] for _ in range(n)]
    for a, b in attacks:
        att[a - 1].append(b - 1)
        atk[b - 1].append(a - 1)
    return att, atk


def grounded_labels(n, att, atk):
    """IN / OUT / UNDEC per argument: the grounded labelling.

    Counting form of the least fixed point: an argument becomes IN when all
    its attackers are OUT, OUT when some attacker is IN. alive[b] counts the
    attack entries on b whose attacker is not OUT yet (repeats counted on
    both sides, so they cancel). Each argument is labelled once and each
    attack entry looked at a constant number of times: O(n + attacks).
    """
    label = [UNDEC] * n
    alive = [len(a) for a in atk]
    queue = [b for b in range(n) if alive[b] == 0]
    for b in queue:
        label[b] = IN
    head = 0
    while head < len(queue):
        a = queue[head]
        head += 1
        for t in att[a]:
            if label[t] != UNDEC:
                continue
            label[t] = OUT
            for c in att[t]:
                alive[c] -= 1
                if alive[c] == 0 and label[c] == UNDEC:
                    label[c] = IN
                    queue.append(c)
    return label


# --------------------------------------------------------------------------
# Float32 forward pass in norra's order.

LEAK = np.float32(0.01)


def _load_libm():
    # norra calls the C library's expf and logf; numpy's own float32 exp and
    # log differ from them by an ulp here and there, which the logistic's
    # exp(-log(s)) amplifies to several ulps of p: the answer of a query
    # whose p lies within a few ulps of 0.5 depends on it.
    try:
        libm = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")
        for fn in (libm.expf, libm.logf):
            fn.restype, fn.argtypes = ctypes.c_float, [ctypes.c_float]
        return libm
    except (OSError, AttributeError):
        return None


_LIBM = _load_libm()


def _elementwise(name, v):
    if _LIBM is None:
        return getattr(np, {"expf": "exp", "logf": "log"}[name])(v).astype(np.float32)
    fn = getattr(_LIBM, name)
    return np.array([fn(float(x)) for x in v], dtype=np.float32)


def _dense(a, W, b):
    """a @ W + b: the sum over inputs in input order, one float32 multiply and
    one float32 add per step (never fused), then the bias."""
    acc = np.zeros((a.shape[0], W.shape[1]), np.float32)
    for i in range(W.shape[0]):
        acc = acc + a[:, i:i + 1] * W[i:i + 1, :]
    return acc + b


def _leaky(v):
    # v < 0 is false for zero, negative zero and NaN: they pass unchanged.
    return np.where(v < 0, v * LEAK, v).astype(np.float32)


def forward_f32(params, X):
    """(z, p, answer) for raw features X (N x 9) and params [W1, b1, ..., W4, b4]
    (W as inputs x outputs); p = exp(-log(exp(-z) + 1)), answer p > 0.5."""
    W1, b1, W2, b2, W3, b3, W4, b4 = (np.asarray(a, np.float32) for a in params)
    a = np.asarray(X, np.float32).reshape(-1, W1.shape[0])
    with np.errstate(over="ignore", invalid="ignore"):
        a = _leaky(_dense(a, W1, b1))
        a = _leaky(_dense(a, W2, b2))
        a = _leaky(_dense(a, W3, b3))
        z = _dense(a, W4, b4.reshape(-1))[:, 0].astype(np.float32)
        e = _elementwise("expf", -z)
        s = (e + np.float32(1)).astype(np.float32)
        p = _elementwise("expf", -_elementwise("logf", s))
    return z, p, p > np.float32(0.5)
