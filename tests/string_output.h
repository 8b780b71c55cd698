// An output file that keeps in memory what is written to it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

class StringOutput : public OutputFile {
 public:
  void Write(std::string_view text) override { bytes.append(text); }
  void Close() override {}

  std::string bytes;
};

}  // namespace talvor
