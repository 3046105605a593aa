// The per-problem acceptance networks of `norra`: the classifier's verdict for
// one feature vector. The caller formats the answer and owns every output and
// exit; a fault comes back as the diagnostic text.
#pragma once

#include <optional>
#include <string>

#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "nn/network.h"
#include "problem/problem.h"

// What the classifier says about one query, or why it could not say.
struct Prediction {
  std::optional<std::string> fault;  // set when there is no verdict: the diagnostic of the fatal stop
  NetworkOutput output;              // z and p of the problem's network; meaningful without fault
  // The verdict: accepted exactly when p > 0.5 (see accepts()).
  bool accepted() const { return accepts(output.p); }
};

// Selects the network of the configured problem (task_kind and semantics; the
// other fields are not read), builds it from its embedded record and evaluates
// it on `features`, slot k as input k. A problem without a model gives the
// fault "Unsupported semantics"; a damaged record gives its decoding
// diagnostic. Cost: the first call for a model decodes its ~33 KB record into
// a network kept for the process; every call then costs one evaluation.
Prediction predict_acceptance(RunConfig config, const FeatureVector& features);
