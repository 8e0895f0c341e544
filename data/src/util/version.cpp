/*
 * Returns the version string compiled into the library's own object code.
 */
#include "data/src/util/version.hpp"

namespace data::util::version {

const char* library_version() { return VERSION; }

}  // namespace data::util::version
