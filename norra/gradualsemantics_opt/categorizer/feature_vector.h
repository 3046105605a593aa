// The nine inputs of the acceptance networks, in network input order:
// 0 constant 0.5; 1 h-categorizer; 2 card-based; 3 self-zero categorizer;
// 4 max-based; 5 euclidean-based; 6 out-degree/(n-1); 7 in-degree/(n-1);
// 8 0.5 if the query does not attack itself, else 0.0.
#pragma once

#include <array>

using FeatureVector = std::array<float, 9>;
