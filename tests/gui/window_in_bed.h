// A bed whose tool namespace holds the window: a test's SetUp makes the bed and its devices, then opens
// the window there; TearDown closes the window before the bed goes.
#pragma once

#include <memory>

#include "bed_test.h"
#include "diag_capture.h"
#include "window_under_test.h"

class WindowInBed : public testbed::BedTest {
 protected:
  // Enters the tool namespace, opens the window with its diagnostics captured, and starts discovery.
  void open_window() {
    enter("tool");
    capture_ = std::make_unique<DiagCapture>();
    ui_ = std::make_unique<WindowUnderTest>();
    ui_->window.startDiscovery();
  }
  void TearDown() override {
    ui_.reset();
    capture_.reset();
    tear_down_bed();
  }

  std::unique_ptr<DiagCapture> capture_;
  std::unique_ptr<WindowUnderTest> ui_;
};
