// main() of the vornelle executable: every process kind starts here.
#include "app/process_entry.h"

int main(int argc, char** argv) {
  return vornelle::ProcessEntry(argc, argv);
}
