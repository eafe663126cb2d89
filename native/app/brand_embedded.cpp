#include "app/brand_record.h"

// The record's bytes are linked in verbatim so that ./brand.sh output needs no conversion step.
__asm__(
    ".section .rodata\n"
    ".balign 8\n"
    ".global lumeno_brand_record_begin\n"
    "lumeno_brand_record_begin:\n"
    ".incbin \"" LUMENO_BRAND_RECORD_PATH
    "\"\n"
    ".global lumeno_brand_record_end\n"
    "lumeno_brand_record_end:\n"
    ".previous\n");

extern "C" const char lumeno_brand_record_begin[];
extern "C" const char lumeno_brand_record_end[];

namespace lumeno {

std::string_view embeddedBrandRecord() {
  return {lumeno_brand_record_begin,
          static_cast<std::size_t>(lumeno_brand_record_end - lumeno_brand_record_begin)};
}

}  // namespace lumeno
