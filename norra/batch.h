// The batch form of norra ("--queries FILE", "-" for standard input): the
// framework is read, its grounded labelling and the feature scratch built
// once, then every line's argument is answered in order as a line
// "ARG YES" or "ARG NO", flushed line by line, with the answer a single run
// with "-a ARG" would give.
#pragma once

#include "cli/options.h"

// Runs the batch; returns the exit status. A bad line ends the run with a
// fatal stop naming the queries file and line; the answers before it stay written.
int run_batch(const Invocation& invocation);
