#include "cli/options.h"

namespace tavrel {

Status ConvertCommand::run() && { return fail("the conversion is not built yet"); }

}  // namespace tavrel
