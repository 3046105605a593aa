// The per-problem acceptance networks of `norra`.
#pragma once

#include <string>

#include "cli/run_config.h"
#include "gradualsemantics_opt/categorizer/feature_vector.h"

// Selects the network of the configured problem, evaluates it on `features` and
// appends, with verbose set, the OUTPUT timing field and then "YES\n" or "NO\n"
// to `line` (the run's answer line, written to standard output by the caller).
// A problem without a model, or a damaged record, is a fatal stop.
void predict_acceptance(RunConfig config, const FeatureVector& features, std::string& line);
