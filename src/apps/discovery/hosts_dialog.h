// "Discover through SSH host…": a field and Add for one more host to discover through, the hosts added
// and Remove. What the window model refuses is said under the field and nothing is added.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "window_model.h"

class HostsDialog : public QDialog {
 public:
  // Adds to and removes from `model`, and has `show` show what that changed; both outlive the dialog.
  HostsDialog(WindowModel& model, std::function<void(const ModelChanges&)> show, QWidget* parent);

  // Add, and Enter in the field: the host typed. Remove: the host selected.
  void add();
  void removeSelected();

  QLineEdit* hostField() const { return field_; }
  QPushButton* addButton() const { return add_; }
  QListWidget* hostList() const { return list_; }
  QPushButton* removeButton() const { return remove_; }
  QLabel* refusal() const { return refusal_; }

 private:
  void listHosts();

  WindowModel& model_;
  std::function<void(const ModelChanges&)> show_;
  QLineEdit* field_;
  QPushButton* add_;
  QLabel* refusal_;
  QListWidget* list_;
  QPushButton* remove_;
};
