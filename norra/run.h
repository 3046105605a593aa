// The run driver of `norra`: read the framework, try the self-attack shortcut
// and the grounded rule, otherwise compute the features and ask the classifier.
// The driver alone writes and stops: the answer line (timing fields and
// "YES"/"NO") is composed here in memory and written once, and a fault any
// step returns ends in the fatal stop, so standard output then stays empty.
#pragma once

#include "cli/options.h"

#include <string>

#include "gradualsemantics_opt/categorizer/feature_vector.h"
#include "nn/handover_rules.h"

// What a hand-over's answer still needs, besides the features, once the
// framework is released: the rule that matched and the framework's size.
struct HandoverPending {
  const HandoverRule* rule = nullptr;  // the matched rule (network or model answer); null on a plain call
  int64_t arguments = 0;               // the framework's argument count, for a model's inputs
};

// The steps before the classifier: read, range check, self-attack shortcut,
// grounded rule, features. Returns true when `line` already holds the whole
// answer line; false when `features` holds the query's vector and `line` the
// timing fields so far (with -v), for the classifier to complete; on a
// hand-over whose rule needs the classifier (a network or model answer)
// `pending` then holds that rule and the argument count.
bool answer_or_featurize(const Invocation& invocation, std::string& line, FeatureVector& features,
                         HandoverPending& pending);

// Runs one validated invocation and returns the exit status. With -v the
// OUTPUT field times the classifier call: model selection, record decoding
// and evaluation, and on a hand-over a model rule's evaluation after it.
int run(Invocation invocation);
