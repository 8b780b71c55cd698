// The configuration of a run: RunConfig, the board's configuration as
// board/configuration.h reads it. The run driver names this header.
#pragma once

#include "board/configuration.h"
