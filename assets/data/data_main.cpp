// kav_data DIR: writes every data file of the demo programs into DIR.
#include <cstdio>
#include <string>

#include "assets/data/generators.h"
#include "assets/data/picture_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kav_data DIR\n");
    return 2;
  }
  const std::vector<DataFile> files = MakeAllDataFiles();
  if (files.empty()) {
    std::fprintf(stderr, "kav_data: cannot read the console font %s\n", CONSOLE_FONT);
    return 1;
  }
  for (const DataFile& f : files) {
    const std::string path = std::string(argv[1]) + "/" + f.name;
    // An empty byte vector counts as a maker's failure and is not written. The first failure ends
    // the run with status 1, and files written before it stay in DIR.
    if (f.bytes.empty() || !WriteBytes(path, f.bytes)) {
      std::fprintf(stderr, "kav_data: cannot make %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
