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
contributes to two splits. Without --corpus folders, HELD_OUT_FAMILIES are
the families the leave-one-family-out runs leave out (with folders, their
families are); the shipped models are trained on every family.

Family parameters are left to the generator, which draws them per seed from
its documented ranges, as it does for every other user of the generators.
"""

FAMILIES = ("er", "ba", "ws", "stable", "grounded", "scc", "community",
            "chain", "grid", "layered",
            # after the competition generators' constructions (competition.py)
            "afb_ba", "afb_ws", "afb_er", "c_stable", "c_grounded", "c_scc", "c_kwt")

# Families whose frameworks stay small in every plan: dense by construction
# (tens of attacks per argument at a few hundred arguments), or with no
# grounded-undecided argument at all, so large copies add oracle time and no
# queries.
SMALL_ONLY = {"afb_ws": 400, "afb_er": 400, "c_scc": 400, "c_kwt": 400,
              "c_stable": 250, "c_grounded": 100}

HELD_OUT_FAMILIES = ("grid", "scc")

BASE = {"train": 10000, "val": 60000, "test": 80000}

# Full run: sizes, and frameworks per family, size and split. Sizes up to
# many_copies_up_to get more copies: they are cheap, and they widen the
# variety of frameworks behind the figures. Sized for a quarter of an hour
# on two cores next to the --corpus labelling (an earlier plan of 11 sizes up
# to 2500 and 8-18 copies took 20 minutes on 15 cores).
FULL = {
    "sizes": (20, 35, 60, 100, 160, 250, 400, 650, 1000),
    "train_copies": 2,
    "val_copies": 1,
    "test_copies": 1,
    "many_copies_up_to": 250,
    "many_copies": {"train": 4, "val": 1, "test": 1},
    "timeout": 10.0,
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
    # the original families and two of the competition-style ones
    "families": FAMILIES[:10] + ("afb_er", "c_kwt"),
}


def seed_of(split, family, size_index, copy):
    s = BASE[split] + 1000 * FAMILIES.index(family) + 50 * size_index + copy
    assert s < 100000 and copy < 50
    return s


def make_plan(scale, families=None):
    """List of dicts: name, split, family, n, seed, params."""
    if families is None:
        families = scale.get("families", FAMILIES)
    plan = []
    for family in families:
        for si, n in enumerate(scale["sizes"]):
            if n > SMALL_ONLY.get(family, n):
                continue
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
