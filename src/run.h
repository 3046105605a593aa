// The run driver of `norra`: read the framework, try the self-attack shortcut
// and the grounded rule, otherwise compute the features and ask the classifier.
// The answer line (timing fields and answer) is composed in memory and written
// once, so a fatal stop on the way leaves standard output empty.
#pragma once

#include "cli/options.h"

// Runs one validated invocation and returns the exit status.
int run(Invocation invocation);
