// The window as main builds it: its discovery session, its model and the Qt window. Discovery starts
// only when a test calls start(); until then nothing is sent.
#pragma once

#include <QApplication>

#include "main_window.h"
#include "sightings.h"
#include "vantrel/discovery_session.h"
#include "window_model.h"

struct WindowUnderTest {
  WindowUnderTest() {
    window.show();
    QApplication::processEvents();
  }

  // Lists `replies` as if the session had handed them over.
  void show(SightingBatch replies) { window.showChanges(model.apply(testbed::news_of(std::move(replies)))); }

  std::string status_line() const { return window.statusLine()->fullText().toStdString(); }

  // Destroyed in this order's reverse: the window (which stops the session), the model, the session.
  DiscoverySession session{{{}, "this window"}};
  WindowModel model{session};
  MainWindow window{model, session};
};
