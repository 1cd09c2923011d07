/*
 * Opens a file read-only and reports a failure through IoPending, which leaves the code for the
 * caller.
 */
#include "show/datafile.h"

#include <cstdio>

void OpenDataFile(DosFile& file, std::string_view name) {
  FileOpen(file, name, OpenMode::ReadOnly);
  if (!file.is_open) {
    std::fprintf(stderr, "cannot open data file %.*s (DOS error %d)\n", static_cast<int>(name.size()), name.data(),
                 IoPending());
  }
}
