"""The training side of norra: data, exact answers, training, records.

The modules import each other by their plain names (each script puts this
folder first on its path), so they run as scripts from any folder; the
evaluator (bench/evaluate) reaches training/core.py the same way. Shared by
everything here: core.py (model table from out/model/models.tsv, the i23
reader, the grounded labelling, the float32 forward pass).
"""
