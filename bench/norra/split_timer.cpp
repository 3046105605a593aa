// Runs norra's command line and the steps before the classifier, then prints
// the answer line as far as it goes (always with the -v timing fields).
#include <cstdio>

#include "cli/options.h"
#include "run.h"

int main(int argc, char** argv) {
  int status = 0;
  std::optional<Invocation> invocation = parse_command_line(argc, argv, status);
  if (!invocation) return status;
  invocation->config.verbose = true;
  std::string line;
  FeatureVector features{};
  HandoverPending pending;  // what a hand-over's classifier step would still need; not run here
  if (!answer_or_featurize(*invocation, line, features, pending)) line += "CLASSIFIER\n";
  std::fputs(line.c_str(), stdout);
  return 0;
}
