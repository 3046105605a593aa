// The framework's storage operations. The reader grows a framework only through
// add_argument, so every per-argument list always has num_arguments entries.
#include "af.h"

#include <utility>

namespace vash {

Af& Af::operator=(Af&& other) noexcept {
  names = std::move(other.names);
  other.names.clear();
  num_arguments = std::exchange(other.num_arguments, 0);
  attacks = std::move(other.attacks);
  other.attacks.clear();
  attackers = std::move(other.attackers);
  other.attackers.clear();
  num_attackers = std::move(other.num_attackers);
  other.num_attackers.clear();
  num_attacked = std::exchange(other.num_attacked, 0);
  self_attacking = std::move(other.self_attacking);
  return *this;
}

void Af::add_argument() {
  ++num_arguments;
  names.push_back(std::to_string(num_arguments));
  attacks.emplace_back();
  attackers.emplace_back();
  num_attackers.push_back(0);
  self_attacking.push_back_clear();
}

}  // namespace vash
