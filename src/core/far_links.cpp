/*
 * Keeps the far links, each a FarLink running on its own thread, numbered from next_ in the order
 * they are added. Every link gets the Post callback and retry setting given at construction, and
 * an ssh command line read afresh from VANTREL_SSH. Stopping all of them closes every far run's
 * input first, then waits up to kGrace for each in turn.
 */
#include "vantrel/far_links.h"

#include <algorithm>
#include <cstdlib>

#include "far_link.h"

namespace {
// How long a far run may take to end by itself once its standard input closed.
constexpr std::chrono::milliseconds kGrace{3000};
}  // namespace

std::string down_words(const LinkNews& news) {
  if (!news.down) return {};
  // A zero retry_in means no retry is planned: "h: cannot reach the host" with 4 s becomes "h:
  // cannot reach the host; trying again in 4 s".
  if (news.retry_in.count() == 0) return news.down->words;
  return news.down->words + "; trying again in " + std::to_string(news.retry_in.count()) + " s";
}

FarLinks::FarLinks(Post post, bool retry) : post_(std::move(post)), retry_(retry) {}

FarLinks::~FarLinks() {
  stop();
}

std::vector<std::string> FarLinks::ssh_command() {
  std::vector<std::string> words;
  // Split on spaces and tabs only, without quoting: "ssh -p 2222" gives ssh, -p, 2222.
  if (const char* setting = std::getenv("VANTREL_SSH")) {
    std::string word;
    for (const char* c = setting;; ++c) {
      if (*c == '\0' || *c == ' ' || *c == '\t') {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
        if (*c == '\0') break;
      } else {
        word += *c;
      }
    }
  }
  // An unset or blank setting leaves plain "ssh".
  if (words.empty()) words.emplace_back("ssh");
  return words;
}

std::uint16_t FarLinks::add(const std::string& host) {
  const std::uint16_t number = next_++;
  links_.push_back(std::make_unique<FarLink>(number, host, ssh_command(), post_, retry_));
  return number;
}

void FarLinks::remove(std::uint16_t link) {
  const auto found = std::find_if(links_.begin(), links_.end(), [link](const std::unique_ptr<FarLink>& held) {
    return held->number() == link;
  });
  if (found == links_.end()) return;
  (*found)->stop(kGrace);
  links_.erase(found);
}

void FarLinks::probe() {
  for (const std::unique_ptr<FarLink>& link : links_) link->probe();
}

void FarLinks::stop() {
  // Every far run is told at once; each then gets its grace.
  for (const std::unique_ptr<FarLink>& link : links_) link->ask_to_stop();
  for (const std::unique_ptr<FarLink>& link : links_) link->stop(kGrace);
  links_.clear();
}
