#include "batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/fatal.h"
#include "gr_solver/grounded.h"
#include "gradualsemantics_opt/categorizer/categorizer.h"
#include "nn/handover_model.h"
#include "nn/handover_rules.h"
#include "nn/predict.h"
#include "problem/handover_facts.h"
#include "parser/af_reader.h"

namespace {

// Reads one line without its line feed (and one CR before it); false at the end.
bool next_line(FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

int run_batch(const Invocation& invocation) {
  const RunConfig& config = invocation.config;
  vash::Af af;
  if (std::string err = read_framework(invocation.input_af, invocation.input_format, af); !err.empty())
    return report_fatal(err);
  const vash::GroundedLabels labels = vash::grounded_labelling(af);
  FeatureBuilder features(af);  // scratch sized once; each query restores it
  const bool from_stdin = invocation.queries == "-";
  const std::string shown = from_stdin ? "standard input" : invocation.queries;
  FILE* in = from_stdin ? stdin : std::fopen(invocation.queries.c_str(), "r");
  if (in == nullptr) return report_fatal(shown + ": " + std::strerror(errno));
  std::string line, out;
  int status = 0;
  for (int64_t number = 1; next_line(in, line); ++number) {
    // "ARG" or "ARG FACTS": names hold no blanks, so the first blank ends the
    // argument; the facts are those of --handover-facts, for this query only.
    const size_t blank = line.find(' ');
    const std::string arg = line.substr(0, blank);
    std::optional<HandoverFacts> facts;
    if (blank != std::string::npos) {
      HandoverFacts f;
      if (std::optional<std::string> err = parse_handover_facts(std::string_view(line).substr(blank + 1), f)) {
        status = report_fatal(shown + ":" + std::to_string(number) + ": " + *err);
        break;
      }
      facts = f;
    }
    int32_t q = 0;
    if (std::string err = find_argument(af, arg, invocation.input_af, q); !err.empty()) {
      status = report_fatal(shown + ":" + std::to_string(number) + ": " + err);
      break;
    }
    bool yes = false;
    const GroundedVerdict verdict =
        self_attack_shortcut(af, config.task_kind, config.semantics, q) ? GroundedVerdict::Rejected : grounded_rule(labels, q);
    // As a single hand-over with these facts answers: a constant rule without
    // the features, a network or model rule after the network.
    const HandoverRule* rule = verdict == GroundedVerdict::Undecided && facts
                                   ? &handover_rule(config.task_kind, config.semantics, *facts, af.num_arguments)
                                   : nullptr;
    if (verdict != GroundedVerdict::Undecided) {
      yes = verdict == GroundedVerdict::Accepted;
    } else if (rule && (rule->answer == RuleAnswer::yes || rule->answer == RuleAnswer::no)) {
      yes = rule->answer == RuleAnswer::yes;
    } else {
      const FeatureVector f = features.build_features(q);
      const Prediction prediction = predict_acceptance(config, f);
      if (prediction.fault) {
        status = report_fatal(*prediction.fault);
        break;
      }
      yes = rule ? handover_final_answer(*rule, f, *facts, af.num_arguments, prediction.accepted())
                 : prediction.accepted();
    }
    out = arg + (yes ? " YES\n" : " NO\n");
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::perror("norra: writing the answer");
      status = 1;
      break;
    }
  }
  if (!from_stdin) std::fclose(in);
  return status;
}
