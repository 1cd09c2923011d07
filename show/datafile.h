// Opening the demo's data files (kav.0NN): the one place where a program says
// which data file it could not open.
#pragma once

#include <string_view>

#include "platform/dos.h"

// Opens a data file for reading, as FileOpen does (a failure leaves the system's
// code pending and the file not open). A file that cannot be opened is also
// named in one line on standard error, so a user knows what is missing; the
// screen and standard output are not touched. Every reader of data files in
// the demo programs opens its file through this.
void OpenDataFile(DosFile& file, std::string_view name);
