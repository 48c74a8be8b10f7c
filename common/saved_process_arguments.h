// The process's own copy of its arguments, kept by the process entry and read
// back as UTF-8 strings (Node's argument lists are built from it).
#ifndef COMMON_SAVED_PROCESS_ARGUMENTS_H_
#define COMMON_SAVED_PROCESS_ARGUMENTS_H_

#include <string>
#include <vector>

namespace vornelle {

// Keeps a copy of `argv` (argc entries, the program first). Call once, early,
// on the main thread; a later call replaces the copy.
void SaveProcessArguments(int argc, const char* const* argv);

// The saved arguments; before SaveProcessArguments() (test binaries, other
// entries) the engine's command line of the process when it exists, else the
// arguments the process was started with, as the kernel keeps them. Any
// thread.
std::vector<std::string> GetSavedProcessArguments();

// The value of the switch `--name=value` among `arguments` after the program
// and before "--", by the engine's command-line rules
// (ProcessCommandLine::FindSwitchValue): the last occurrence wins, a switch
// without "=" has the value "". `found` tells whether the switch is there.
std::string FindSwitchValue(const std::vector<std::string>& arguments,
                            const std::string& name,
                            bool* found);

}  // namespace vornelle

#endif  // COMMON_SAVED_PROCESS_ARGUMENTS_H_
