// Hand-over of an undecided query to the approximate solver `norra`, started
// as a child process by name on the executable search path with an argument
// vector, so no command shell ever interprets the words.
#pragma once

#include <cstdint>
#include <string>

#include "shell/problem.h"

namespace vash {

enum class ChildOutput {
  direct,    // the child writes to our standard output and error itself
  captured,  // the child's standard output is read to its end, then printed with one more line end
};

// Runs `program` (a name looked up on PATH, normally "norra") with the words
// "-p" CODE "-a" QUERY+1 "-f" PATH and waits for it, ignoring its exit status.
// A program that cannot be found or executed counts as a child that printed
// nothing. Returns false only when no pipe or no process could be created;
// nothing is printed then.
bool hand_over(const char* program, Problem problem, int32_t query, const std::string& path,
               ChildOutput output);

}  // namespace vash
