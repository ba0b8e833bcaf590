// The text of warm_calibre.py, which calibre-debug runs for a warm Calibre;
// embedded by the build (embed_script.cmake).
#pragma once

#include <string_view>

namespace tavrel::calibre {

extern const std::string_view kWarmCalibreScript;

}  // namespace tavrel::calibre
