// The test programs' shared headers (KORVANT_PCH): the libraries' and GoogleTest.
#include "Qt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
