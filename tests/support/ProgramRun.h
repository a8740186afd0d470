#pragma once
// Runs a program through the shell the way a user runs it, and collects its
// exit status, standard output and standard error.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zoltest {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// One shell word holding text exactly.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs "prefix program arguments..." (prefix: environment settings or a
// wrapper, used as written) with `input` on its standard input (none:
// standard input from /dev/null); standard error passes through errFile.
inline ProgramResult RunProgram(const std::string& prefix, const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& errFile, const std::string& input = "") {
  std::string command =
      input.empty() ? std::string() : "printf '%s' " + ShellQuoted(input) + " | ";
  command += prefix + " " + ShellQuoted(program);
  for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
  command += " 2>" + ShellQuoted(errFile) + (input.empty() ? " </dev/null" : "");
  ProgramResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[512];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  result.err = text.str();
  return result;
}

}  // namespace zoltest
