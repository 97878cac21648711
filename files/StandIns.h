// Services of the core runtime that these files need before the core has them.
// Each one does the least its callers here rely on.
#pragma once

#include <QString>
#include <cstdint>

#include "core/ParamChangeLog.h"  // the operating log

// Language column of the texts.
#include "core/Texts.h"

// UZ from a tool length.
#include "core/Units.h"
