// The far hosts the window discovers through ("Discover through SSH host…"): added and removed by the
// user, their links' news on the status line, and the devices heard through each counted and described.
#include <algorithm>

#include "vantrel/device_export.h"
#include "vantrel/diagnostics.h"
#include "vantrel/far_link_words.h"
#include "window_model.h"

namespace {

std::string trimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace

HostAdded WindowModel::add_host(const std::string& typed) {
  HostAdded added;
  const std::string host = trimmed(typed);
  if (std::string refusal = destination_refusal(host); !refusal.empty()) {
    added.refusal = "Not added: " + refusal + ".";
    return added;
  }
  if (std::ranges::any_of(hosts_, [&](const FarHost& known) { return known.name == host; })) {
    added.refusal = host + " is in the list already.";
    return added;
  }
  // A window keeps watching its hosts: a link that drops is tried again, as under --watch.
  if (!far_) far_.emplace(session_.far_post(), true);
  hosts_.push_back({far_->add(host), host, {}, {}});
  any_host_added_ = true;
  say_far_problems(added.changes);
  return added;
}

ModelChanges WindowModel::remove_host(const std::string& host) {
  ModelChanges changes;
  const auto found = std::ranges::find_if(hosts_, [&](const FarHost& known) { return known.name == host; });
  if (found == hosts_.end()) return changes;
  if (far_) far_->remove(found->link);
  hosts_.erase(found);  // its devices stay listed until Refresh, as a local device that went
  say_far_problems(changes);
  return changes;
}

std::vector<std::string> WindowModel::hosts() const {
  std::vector<std::string> names;
  for (const FarHost& host : hosts_) names.push_back(host.name);
  return names;
}

void WindowModel::stop_hosts() {
  if (far_) far_->stop();
}

void WindowModel::probe_far() {
  if (far_) far_->probe();
}

// Its interfaces name its devices' arrival, and its trouble stays on the status line until it is up
// again. News of a host removed since is dropped.
void WindowModel::take_link(LinkNews&& news, ModelChanges& changes) {
  const auto host =
      std::ranges::find_if(hosts_, [&](const FarHost& known) { return known.link == news.link; });
  if (host == hosts_.end()) return;
  if (news.interfaces) listing_.set_link_interfaces(news.link, host->name, std::move(*news.interfaces));
  for (std::string& line : news.said) {
    diag::print(diag::Stream::err, "%s\n", line.c_str());
    host->said = std::move(line);
  }
  if (news.down) {
    host->down = down_words(news);
    diag::print(diag::Stream::err, "%s\n", host->down.c_str());
  } else if (news.connected) {
    host->down.clear();
  }
  say_far_problems(changes);
}

void WindowModel::say_far_problems(ModelChanges& changes) {
  std::vector<std::string> problems;
  for (const FarHost& host : hosts_) {
    if (!host.down.empty()) problems.push_back(host.down);
    if (!host.said.empty()) problems.push_back(host.said);
  }
  if (problems == status_.far_problems) return;
  status_.far_problems = std::move(problems);
  changes.status = true;
}

// Rows come at the end of the list: only the new ones are counted. Where rows went or changed, the
// counting starts again from the first (via_counted_ = 0).
void WindowModel::count_via(ModelChanges& changes) {
  if (!any_host_added_) return;
  if (via_counted_ > list().size()) via_counted_ = 0;
  std::vector<HostDevices> via = via_counted_ == 0 ? std::vector<HostDevices>() : status_.via;
  for (; via_counted_ < list().size(); ++via_counted_) {
    const std::string_view host = list()[via_counted_].via();
    if (host.empty()) continue;
    const auto known = std::ranges::find_if(via, [&](const HostDevices& held) { return held.host == host; });
    if (known != via.end()) {
      ++known->devices;
    } else {
      via.push_back({std::string(host), 1});
    }
  }
  if (via == status_.via) return;
  status_.via = std::move(via);
  changes.status = true;
}

std::string WindowModel::via_words(std::size_t row) const {
  if (is_missing_row(row) || row >= list().size() || list()[row].via().empty()) return {};
  return "via " + std::string(list()[row].via());
}

std::string WindowModel::arrival_words(std::size_t row) const {
  if (is_missing_row(row) || row >= list().size() || list()[row].via().empty()) return {};
  const DeviceRecord& record = list()[row];
  const std::string interface = interface_text(record);
  const std::string via(record.via());
  return interface.empty() ? "Answered through " + via : "Answered on " + interface + " of " + via;
}
