#pragma once

#include <stdexcept>
#include <string_view>

#include "common/brand.h"

namespace lumeno {

// A brand record that cannot be used; what() is the fatal text shown at start.
class BrandRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the brand record. Only string values of known keys are taken; missing keys stay
// empty. Throws BrandRecordError when the bytes are not JSON or a key the application cannot
// run without is empty.
Brand decodeBrandRecord(std::string_view bytes);

// The record compiled into the executable.
std::string_view embeddedBrandRecord();

}  // namespace lumeno
