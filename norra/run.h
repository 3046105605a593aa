// The run driver of `norra`: read the framework, try the self-attack shortcut
// and the grounded rule, otherwise compute the features and ask the classifier.
// The answer line (timing fields and answer) is composed in memory and written
// once, so a fatal stop on the way leaves standard output empty.
#pragma once

#include "cli/options.h"

#include <string>

#include "gradualsemantics_opt/categorizer/feature_vector.h"

// The steps before the classifier: read, range check, self-attack shortcut,
// grounded rule, features. Returns true when `line` already holds the whole
// answer line; false when `features` holds the query's vector and `line` the
// timing fields so far (with -v), for the classifier to complete.
bool answer_or_featurize(const Invocation& invocation, std::string& line, FeatureVector& features);

// Runs one validated invocation and returns the exit status.
int run(Invocation invocation);
