// main() of the vornelle executable: every process kind starts here.
#include "app/process_entry.h"
#include "builtin_modules/builtin_module_tables.h"

int main(int argc, char** argv) {
  vornelle::InstallBuiltinModuleTables();
  return vornelle::ProcessEntry(argc, argv);
}
