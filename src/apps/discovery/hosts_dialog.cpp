/*
 * A dialog that adds hosts to and removes them from the window model. Each accepted change goes to
 * the show callback, so the main window updates its list and status.
 */
#include "hosts_dialog.h"

#include <QGridLayout>

#include "window_texts.h"

HostsDialog::HostsDialog(WindowModel& model, std::function<void(const ModelChanges&)> show, QWidget* parent)
    : QDialog(parent),
      model_(model),
      show_(std::move(show)),
      field_(new QLineEdit(this)),
      add_(new QPushButton(texts::kAddHost, this)),
      refusal_(new QLabel(this)),
      list_(new QListWidget(this)),
      remove_(new QPushButton(texts::kRemoveHost, this)) {
  setWindowTitle(texts::kHostsTitle);
  auto* note = new QLabel(texts::kHostsNote, this);
  note->setWordWrap(true);
  field_->setPlaceholderText(texts::kHostHint);
  field_->setAccessibleName(texts::kHostHint);
  refusal_->setWordWrap(true);
  refusal_->hide();
  add_->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(note, 0, 0, 1, 2);
  grid->addWidget(field_, 1, 0);
  grid->addWidget(add_, 1, 1);
  grid->addWidget(refusal_, 2, 0, 1, 2);
  grid->addWidget(list_, 3, 0);
  grid->addWidget(remove_, 3, 1, Qt::AlignTop);
  connect(add_, &QPushButton::clicked, this, &HostsDialog::add);
  connect(field_, &QLineEdit::returnPressed, this, &HostsDialog::add);
  connect(remove_, &QPushButton::clicked, this, &HostsDialog::removeSelected);
  // Remove is enabled only while a host is selected.
  connect(list_, &QListWidget::itemSelectionChanged, this,
          [this] { remove_->setEnabled(!list_->selectedItems().isEmpty()); });
  listHosts();
}

void HostsDialog::add() {
  const HostAdded added = model_.add_host(field_->text().toStdString());
  // A refusal is shown under the field and keeps the typed text for correction. Only an accepted
  // host clears the field, relists the hosts and reports its changes.
  refusal_->setText(QString::fromStdString(added.refusal));
  refusal_->setVisible(!added.refusal.empty());
  if (!added.refusal.empty()) return;
  field_->clear();
  listHosts();
  show_(added.changes);
}

void HostsDialog::removeSelected() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  // Only the first selected host is removed.
  const ModelChanges changes = model_.remove_host(selected.front()->text().toStdString());
  listHosts();
  show_(changes);
}

void HostsDialog::listHosts() {
  list_->clear();
  for (const std::string& host : model_.hosts()) list_->addItem(QString::fromStdString(host));
  // The list was just rebuilt with nothing selected, so Remove starts disabled.
  remove_->setEnabled(false);
}
