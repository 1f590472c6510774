#include "far_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "threads.h"
#include "vantrel/far_line.h"
#include "vantrel/log_line.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstPause{1};
constexpr std::chrono::seconds kLongestPause{60};
constexpr std::size_t kErrorsKept = 16 * 1024;  // the end of ssh's standard error, for saying why it ended
constexpr std::size_t kLinesPassedOn = 100;     // of the far run's messages, per connection
constexpr std::size_t kReadBytes = 64 * 1024;

// What keeps a link from hanging on a prompt or on a dead network: no question is asked (BatchMode), a
// host that does not answer is given up on, and a link that goes silent is noticed within seconds.
const std::vector<std::string> kSshOptions = {"-T",
                                              "-o",
                                              "BatchMode=yes",
                                              "-o",
                                              "ConnectTimeout=10",
                                              "-o",
                                              "ServerAliveInterval=5",
                                              "-o",
                                              "ServerAliveCountMax=2"};
// The far run's command line: fixed, so that nothing the user types but the destination reaches the far
// shell.
const std::vector<std::string> kFarCommand = {"vantrel-discover", "--far-link"};

}  // namespace

FarLink::FarLink(std::uint16_t number, std::string host, std::vector<std::string> ssh, FarLinks::Post post,
                 bool retry)
    : number_(number), host_(std::move(host)), ssh_(std::move(ssh)), post_(std::move(post)), retry_(retry) {
  thread_ = platform::start_thread([this] { run(); });
}

FarLink::~FarLink() {
  stop(0ms);
}

std::vector<std::string> FarLink::command() const {
  std::vector<std::string> argv = ssh_;
  argv.insert(argv.end(), kSshOptions.begin(), kSshOptions.end());
  argv.push_back("--");
  argv.push_back(host_);
  argv.insert(argv.end(), kFarCommand.begin(), kFarCommand.end());
  return argv;
}

LinkNews FarLink::news() const {
  LinkNews news;
  news.link = number_;
  news.host = host_;
  news.connected = connected_;
  return news;
}

void FarLink::probe() {
  static constexpr char kProbe[] = "probe\n";
  std::lock_guard lock(mutex_);
  if (!running_ || child_.input == platform::no_raw_file() || !connected_) return;
  platform::quiet_broken_pipes_on_this_thread();
  platform::write_raw(child_.input, kProbe, std::strlen(kProbe));  // a far run gone is noticed by its reader
}

void FarLink::ask_to_stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  if (running_) platform::close_raw(std::exchange(child_.input, platform::no_raw_file()));
  stopped_.notify_all();
}

void FarLink::stop(std::chrono::milliseconds grace) {
  ask_to_stop();
  {
    std::unique_lock lock(mutex_);
    if (running_ && !stopped_.wait_for(lock, grace, [this] { return !running_; })) {
      platform::end_child(child_.handle);
    }
  }
  if (thread_.joinable()) thread_.join();
}

void FarLink::run() {
  std::chrono::seconds pause = kFirstPause;
  for (;;) {
    const Attempt attempt = connect_once();
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    LinkNews news = this->news();
    news.connected = attempt.connected;
    news.down = attempt.end;
    if (attempt.connected) pause = kFirstPause;
    const bool again = retry_ && attempt.end.retry;
    if (again) news.retry_in = pause;
    lock.unlock();
    post_({}, std::move(news));
    if (!again) return;
    lock.lock();
    if (stopped_.wait_for(lock, pause, [this] { return stopping_; })) return;
    pause = std::min(pause * 2, kLongestPause);
  }
}

FarLink::Attempt FarLink::connect_once() {
  const std::vector<std::string> argv = command();
  platform::StartedChild child;
  int error = 0;
  if (!platform::start_child(argv, child, error)) {
    if (platform::program_not_found(error)) return {no_ssh_program(host_, argv[0]), false};
    return {{host_ + ": cannot start \"" + argv[0] + "\" (error " + std::to_string(error) + ")", true},
            false};
  }
  {
    std::lock_guard lock(mutex_);
    child_ = child;
    running_ = true;
    if (stopping_) platform::close_raw(std::exchange(child_.input, platform::no_raw_file()));
  }
  connected_ = false;
  errors_.clear();
  errors_said_ = 0;
  std::thread errors_thread = platform::start_thread([this, &child] { read_errors(child.errors); });
  read_output(child.output);
  platform::await_child(child.handle);
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    platform::close_raw(std::exchange(child_.input, platform::no_raw_file()));
    stopped_.notify_all();
  }
  const int status = platform::release_child(child.handle);
  errors_thread.join();
  platform::close_raw(child.output);
  platform::close_raw(child.errors);
  return {link_end(host_, status, errors_, connected_), connected_};
}

// Until the far run's output ends: its answers and news handed over as each read brings them.
void FarLink::read_output(platform::RawFile output) {
  FarReader reader(number_);
  std::vector<char> buffer(kReadBytes);
  std::uint64_t refused = 0;
  for (;;) {
    const long got = platform::read_raw(output, buffer.data(), buffer.size());
    if (got <= 0) break;
    FarRead read;
    reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), read);
    LinkNews news = this->news();
    if (read.hello && !connected_) news.connected = connected_ = true;
    news.rounds = read.rounds;
    news.interfaces = std::move(read.interfaces);
    if (read.refused > 0 && refused == 0) {
      news.said.push_back(host_ + ": lines that are not vantrel-discover's were not listed; the first: \"" +
                          escape_control_bytes(read.first_refused) + "\"");
    }
    refused += read.refused;
    const bool said = news.connected || news.rounds > 0 || news.interfaces || !news.said.empty();
    if (said || !read.answers.empty()) post_(std::move(read.answers), std::move(news));
  }
  if (refused > 1) {
    LinkNews news = this->news();
    news.said.push_back(host_ + ": " + std::to_string(refused) + " lines in all were not vantrel-discover's");
    post_({}, std::move(news));
  }
}

// Keeps the end of what ssh says, for the words of its end; once the far run is up, its messages (an
// interface it cannot probe through) are passed on, naming the host.
void FarLink::read_errors(platform::RawFile errors) {
  std::vector<char> buffer(4096);
  std::string partial;
  for (;;) {
    const long got = platform::read_raw(errors, buffer.data(), buffer.size());
    if (got <= 0) break;
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
    errors_.append(bytes);
    if (errors_.size() > kErrorsKept) errors_.erase(0, errors_.size() - kErrorsKept);
    if (!connected_) continue;
    partial.append(bytes);
    for (std::size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
      say(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    if (partial.size() > far_line::kMaxLineBytes) partial.clear();
  }
}

void FarLink::say(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || errors_said_ > kLinesPassedOn) return;
  LinkNews news = this->news();
  if (++errors_said_ > kLinesPassedOn) {
    news.said.push_back(host_ + ": further messages from there are not shown");
  } else {
    news.said.push_back(host_ + ": " + escape_control_bytes(line.substr(0, 300)));
  }
  post_({}, std::move(news));
}
