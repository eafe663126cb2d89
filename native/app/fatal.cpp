/*
 * Writes one line stamped with local time, flushes it and leaves through std::exit, which skips
 * the destructors of callers' locals.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lumeno {

void fatal(const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace lumeno
