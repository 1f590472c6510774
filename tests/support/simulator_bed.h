// Simulated devices are part of BedTest; this header keeps the name SimulatorBed and the text helpers
// within reach of the tests that include it.
#pragma once

#include "bed_test.h"
#include "test_text.h"
