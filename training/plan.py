#!/usr/bin/python3
"""The fixed list of frameworks the networks are trained and validated on.

A plan entry is (split, family, n, seed, params). Seeds are derived from the
family's position, the size's position and a copy number, so the list is the
same on every machine and every run, and every seed is below 100000 (seeds
from 100000 up are left to later, independent validation sets):

    seed = BASE[split] + 1000 * family_index + 50 * size_index + copy

    BASE["train"] = 10000, BASE["val"] = 60000, BASE["test"] = 80000

The ranges are disjoint. "val" frameworks choose the training configuration
and the stopping epoch; "test" frameworks are touched only for the reported
figures. Both are split by framework, never by query: no framework
contributes to two splits. HELD_OUT_FAMILIES are left out of one extra
training run entirely, so their validation and test frameworks measure how a
model carries to frameworks unlike anything it saw; the shipped models are
trained on every family.

Family parameters are left to the generator, which draws them per seed from
its documented ranges, as it does for every other user of the generators.
"""

FAMILIES = ("er", "ba", "ws", "stable", "grounded", "scc", "community",
            "chain", "grid", "layered")

HELD_OUT_FAMILIES = ("grid", "scc")

BASE = {"train": 10000, "val": 60000, "test": 80000}

# Full run: sizes, and frameworks per family, size and split. Sizes up to
# many_copies_up_to get more copies: they are cheap, and they widen the
# variety of frameworks behind the figures. Sized for well under half an hour
# on 15 cores.
FULL = {
    "sizes": (20, 35, 60, 100, 160, 250, 400, 650, 1000, 1600, 2500),
    "train_copies": 6,
    "val_copies": 1,
    "test_copies": 1,
    "many_copies_up_to": 250,
    "many_copies": {"train": 12, "val": 3, "test": 3},
    "timeout": 20.0,
    # Largest framework asked for the preferred group (DS-PR, DC-ID), the
    # oracle's slowest; None asks every framework.
    "pr_max_n": None,
}

# Small mode: a few dozen frameworks, for a check of the whole chain in a
# minute or two.
SMALL = {
    "sizes": (20, 40),
    "train_copies": 2,
    "val_copies": 1,
    "test_copies": 1,
    "timeout": 10.0,
    "pr_max_n": None,
}


def seed_of(split, family, size_index, copy):
    s = BASE[split] + 1000 * FAMILIES.index(family) + 50 * size_index + copy
    assert s < 100000 and copy < 50
    return s


def make_plan(scale, families=FAMILIES):
    """List of dicts: name, split, family, n, seed, params."""
    plan = []
    for family in families:
        for si, n in enumerate(scale["sizes"]):
            for split in ("train", "val", "test"):
                copies = scale[split + "_copies"]
                if "many_copies" in scale and n <= scale["many_copies_up_to"]:
                    copies = scale["many_copies"][split]
                for c in range(copies):
                    seed = seed_of(split, family, si, c)
                    plan.append({
                        "name": f"{family}-{n}-{seed}",
                        "split": split,
                        "family": family,
                        "n": n,
                        "seed": seed,
                        "params": {},
                    })
    return plan
