// Where the parser puts the values of one command line: the settings that
// every book of the run is converted with, and the books with what the run
// does around them.
#pragma once

#include "convert/convert.h"
#include "library/batch_settings.h"

namespace tavrel {

struct CommandLine {
  ConvertCommand conversion;
  library::BatchSettings batch;
};

}  // namespace tavrel
