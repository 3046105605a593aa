#include "nn/predict.h"

#include "cli/fatal.h"

// Placeholder until the networks exist.
void predict_acceptance(RunConfig, const FeatureVector&, std::string&) {
  fatal_stop("classifier not built yet");
}
